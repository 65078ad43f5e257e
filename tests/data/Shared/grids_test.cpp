/*
 * Exercises a turned, regularly spaced grid of nodes from creation to storage. A grid is set up
 * directly, fitted to live table positions, read from a record or imported from three corner
 * lines; named arrays over its nodes then carry values and coverage. Point lookups write their
 * result into one location record inside the grid, so the tests read it before the next lookup.
 * Failed reads, fits and imports are expected to leave the grid as it was. Table-driven cases
 * share small builders for tables, rectangles and hex records, and files go to the test home
 * folder.
 */
#include "data/Shared/grids.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::Reports;

namespace {

// A shot or station table of positions; `killed` rows get Killed = 1.
std::shared_ptr<Table> positions(const std::vector<std::pair<double, double>>& xy, const std::vector<int>& killed = {},
                                 const std::vector<float>& values = {})
{
    // The table is named "Shot" even where a test uses it as stations. The killed argument holds
    // row indices, not flags, and the columns exist before a row is written because each put needs
    // the column index returned by column_add.
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(xy.size()));
    const int32_t cx = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t cy = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t ck = t->column_add(Hdr::Killed, ColumnType::Int32);
    // Without values there is no Value column, and -1 marks that for the loop. When values are
    // given there must be one for each position, since the loop indexes them by row.
    const int32_t cv = values.empty() ? -1 : t->column_add("Value", ColumnType::Float);
    for (size_t r = 0; r < xy.size(); ++r) {
        t->putDouble(r, cx, xy[r].first);
        t->putDouble(r, cy, xy[r].second);
        t->putInt32(r, ck, 0);
        if (cv >= 0) t->putFloat(r, cv, values[r]);
    }
    for (int r : killed) t->putInt32(r, ck, 1);
    return t;
}

// The rectangle of the fit example turned by `angle` about the origin.
std::vector<std::pair<double, double>> rectangle(double w, double h, double angle)
{
    // The corners come in the order first, along w, along h, opposite. A positive angle turns them
    // counterclockwise, so with a quarter turn the corner (w, 0) lands on (0, w).
    std::vector<std::pair<double, double>> out;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {w, 0}, {0, h}, {w, h}})
        out.emplace_back(x * std::cos(angle) - y * std::sin(angle), x * std::sin(angle) + y * std::cos(angle));
    return out;
}

const double kPi = std::acos(-1.0);

}  // namespace

// The version-1001 record of a default grid, byte by byte.
TEST(ModelGrid, DefaultRecordBytes)
{
    // Numbers are stored with the low byte first: e9 03 00 00 is 0x3e9, or 1001. The parts add up
    // to 8 + 16 + 16 + 8 + 8 + 12 + 12 = 80 bytes, the position checked below.
    const std::string expected =
        "a9 7b 27 01  e9 03 00 00"                        // magic 19364777, version 1001
        "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"  // origin (0, 0)
        "00 00 00 00 00 00 59 40  00 00 00 00 00 00 00 00"  // spacing 100, angle 0
        "02 00 00 00  02 00 00 00"                        // 2 x 2 nodes
        "e8 03 00 00  e8 03 00 00"                        // inline and crossline 1000
        "a6 95 8e 00  e8 03 00 00  00 00 00 00"           // bool arrays: none
        "85 83 70 00  e8 03 00 00  00 00 00 00";          // float arrays: none
    ModelGrid grid;
    auto buffer = std::make_shared<Buffer>(10);
    grid.serialize(buffer);
    ASSERT_EQ(buffer->position(), 80u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(buffer->data(), 80), Tarnwick::Test::bytesToHex(Tarnwick::Test::hexToBytes(expected).data(), 80));

    // The header form ends after the node counts, 8 + 16 + 16 + 8 = 48 bytes. It holds neither
    // inline and crossline numbers nor array maps, and its own version number tells a reader not
    // to look for them.
    auto header = std::make_shared<Buffer>(10);
    grid.serialize_header(header);
    ASSERT_EQ(header->position(), 48u);
    EXPECT_EQ(Tarnwick::Test::bytesToHex(header->data(), 8), "A9 7B 27 01 B8 22 00 00");  // version 8888
}

TEST(ModelGrid, ReadsRecords)
{
    // Header of origin (10, -20), spacing 25, angle 0.5, 1 x 2 nodes (or
    // other node counts).
    const auto headerWith = [](const std::string& counts) {
        return "00 00 00 00 00 00 24 40  00 00 00 00 00 00 34 c0"
               "00 00 00 00 00 00 39 40  00 00 00 00 00 00 e0 3f" +
               counts;
    };
    const std::string header = headerWith("01 00 00 00  02 00 00 00");
    // One float array "A" of 1 x 2 cells (1.5, -2) with an empty common header.
    const std::string floatMap =
        "85 83 70 00  e8 03 00 00  01 00 00 00"
        "49 c7 0c 00  01 00 00 00  41"  // string record "A"
        "f2 f4 52 00  01 00 00 00  02 00 00 00  00 00 c0 3f  00 00 00 c0"
        "e8 03 00 00  49 c7 0c 00  00 00 00 00  49 c7 0c 00  00 00 00 00  01 00 00 00  00 00 00 00";
    // An empty map still takes 12 bytes, with a count of zero at the end. Versions 1000 and 1001
    // hold the bool map first and the float map second, so the cases join the pieces in that
    // order.
    const std::string noBools = "a6 95 8e 00  e8 03 00 00  00 00 00 00";
    const std::string noFloats = "85 83 70 00  e8 03 00 00  00 00 00 00";
    // One bool array "B" of 1 x 2 cells (true, false).
    const std::string boolMap =
        "a6 95 8e 00  e8 03 00 00  01 00 00 00"
        "49 c7 0c 00  01 00 00 00  42"  // string record "B"
        "2d 4c 08 00  01 00 00 00  02 00 00 00  01 00 00 00"
        "e8 03 00 00  49 c7 0c 00  00 00 00 00  49 c7 0c 00  00 00 00 00  01 00 00 00  00 00 00 00";

    // One record and what reading it must give. Refused records leave the loop before
    // inlineAtOrigin or hasArray is compared, so their values there only fill the row.
    struct Case {
        const char* name;
        std::string hex;
        bool ok;
        int32_t inlineAtOrigin;  // -1: as before the read
        bool hasArray;
        const char* report;  // "" for none
    };
    // Version 1000 goes straight from the node counts to the maps, while 1001 puts two line
    // numbers between them, here 7 and 9. The limit on node counts is not just an overflow guard:
    // 46340 x 46340 is 2147395600, which still fits a signed 32-bit integer, yet is refused. Where
    // a stored array disagrees with huge counts, the report names the array rather than the
    // counts.
    const std::vector<Case> cases = {
        {"header only", "a9 7b 27 01 b8 22 00 00" + header, true, 0, false, ""},
        {"version 1000", "a9 7b 27 01 e8 03 00 00" + header + noBools + floatMap, true, 0, true, ""},
        {"version 1001", "a9 7b 27 01 e9 03 00 00" + header + "07 00 00 00 09 00 00 00" + noBools + floatMap, true, 7,
         true, ""},
        {"bad magic", "a8 7b 27 01 b8 22 00 00" + header, false, -1, false, "Bad magic"},
        {"bad version", "a9 7b 27 01 b9 22 00 00" + header, false, -1, false, "bad version"},
        {"cut short", "a9 7b 27 01 b8 22 00 00 00 00 00 00", false, -1, false, "grid record cut short"},
        {"no nodes", "a9 7b 27 01 b8 22 00 00" + headerWith("00 00 00 00 04 00 00 00"), false, -1, false,
         "bad node counts 0 x 4"},
        // One flipped bit in a node count: the stored array no longer fits it.
        {"node count beyond its arrays", "a9 7b 27 01 e8 03 00 00" + headerWith("01 00 00 00 02 00 00 10") + noBools +
         floatMap, false, -1, false, "array A of 1 x 2 cells for 1 x 268435458 nodes"},
        {"arrays larger than the node counts", "a9 7b 27 01 e8 03 00 00" + headerWith("01 00 00 00 01 00 00 00") +
         boolMap + noFloats, false, -1, false, "array B of 1 x 2 cells for 1 x 1 nodes"},
        // 46340 x 46340 nodes in 48 bytes: nothing holds them.
        {"header only, more nodes than a record may give",
         "a9 7b 27 01 b8 22 00 00" + headerWith("04 b5 00 00  04 b5 00 00"), false, -1, false,
         "bad node counts 46340 x 46340"},
        {"no arrays, more nodes than a record may give",
         "a9 7b 27 01 e8 03 00 00" + headerWith("01 00 00 00  01 00 00 10") + noBools + noFloats, false, -1, false,
         "bad node counts 1 x 268435457"},
        // The bool map was read whole; the float map after it is refused.
        {"second map refused", "a9 7b 27 01 e8 03 00 00" + header + boolMap + "86 83 70 00 e8 03 00 00 00 00 00 00",
         false, -1, false, "Bad magic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGrid grid;
        // The value -5 is neither the default 1000 nor a number in the records, so finding it
        // after a refused read shows that the field was not touched.
        grid.m_inlineAtOrigin = -5;
        // Reports must exist before the read to collect its messages. They are copied out before
        // the second grid is made further down, so that read does not count here.
        const Reports reports;
        const auto buffer = bufferOf(c.hex);
        EXPECT_EQ(grid.deserialize(buffer), c.ok);
        const auto messages = reports.messages();
        if (*c.report) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.report);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // A refused read is all or nothing. Even where the bool map was read whole before the
        // float map failed, the grid keeps its default origin, its 2 x 2 nodes and its empty maps.
        // The buffer goes back to position 0, so a caller can read the same bytes again.
        if (!c.ok) {
            EXPECT_EQ(grid.m_originX, 0.0);
            EXPECT_EQ(grid.m_nodeCountX, 2);
            EXPECT_EQ(grid.m_nodeCountY, 2);
            EXPECT_EQ(grid.m_inlineAtOrigin, -5);
            EXPECT_TRUE(grid.m_mapArrayBool2D.empty());
            EXPECT_TRUE(grid.m_mapArrayFloat2D.empty());
            EXPECT_EQ(buffer->position(), 0u);
            continue;
        }
        EXPECT_EQ(grid.m_originX, 10.0);
        EXPECT_EQ(grid.m_originY, -20.0);
        EXPECT_EQ(grid.m_nodeSpacingH, 25.0);
        EXPECT_EQ(grid.m_angle, 0.5);
        EXPECT_EQ(grid.m_nodeCountX, 1);
        EXPECT_EQ(grid.m_nodeCountY, 2);
        // The product of spacing and cosine is kept in a field of its own, so a read has to renew
        // it along with the spacing and angle.
        EXPECT_DOUBLE_EQ(grid.m_spacingCos, 25.0 * std::cos(0.5));
        // A grid made from a record starts at inline 0 unless the record says.
        ModelGrid fresh(bufferOf(c.hex));
        EXPECT_EQ(fresh.m_inlineAtOrigin, c.inlineAtOrigin);
        EXPECT_EQ(fresh.m_crosslineAtOrigin, c.inlineAtOrigin == 7 ? 9 : 0);
        // The test stops here on a wrong count, because at() below would throw for a missing name.
        ASSERT_EQ(fresh.m_mapArrayFloat2D.count("A"), c.hasArray ? 1u : 0u);
        if (c.hasArray) {
            const auto& a = *fresh.m_mapArrayFloat2D.at("A");
            EXPECT_EQ(a.length1, 1);
            EXPECT_EQ(a.length2, 2);
            EXPECT_EQ(a.m_data[0][1], -2.0f);
        }
    }
}

TEST(ModelGrid, CornerFileAndRecordFile)
{
    ModelGrid grid;
    // The arguments are origin X and Y, spacing, angle, then node counts along the inline and
    // crossline axes. The corner numbers follow from the counts: inlines run from 100 to 100 + 3 -
    // 1 = 102, crosslines from -4 to -4 + 2 - 1 = -3.
    grid.setup(1000.0, 2000.0, 10.0, kPi / 2, 3, 2);
    grid.m_inlineAtOrigin = 100;
    grid.m_crosslineAtOrigin = -4;
    const std::string csv = Tarnwick::Test::testHome() + "/grid_corners.csv";
    ASSERT_TRUE(grid.save_csv(VelmoraAppData::root_path_of(csv)));
    std::vector<std::string> lines;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(csv), lines, true));
    // The inline axis points north: node (ix, iy) at (1000 - 10 iy, 2000 + 10 ix).
    EXPECT_EQ(lines, (std::vector<std::string>{"100,-4,1000.00,2000.00", "100,-3,990.00,2000.00",
                                               "102,-4,1000.00,2020.00", "102,-3,990.00,2020.00"}));

    // The first call creates a 3 x 2 array filled with 2.5, then its last cell is set to 7.
    // Reading back both cells shows that the fill and the single change survive, and that the
    // first index is the inline one.
    grid.array_float(Hdr::Fold, 2.5f)->m_data[2][1] = 7.0f;
    grid.array_bool(Hdr::RayPath_Coverage, true);
    const std::string path = Tarnwick::Test::testHome() + "/grid.record";
    // Saving prints the path, so the capture starts before the call and the text is compared
    // exactly, with its line end.
    testing::internal::CaptureStdout();
    VELMORA_SETUP(grid.save(VelmoraAppData::root_path_of(path)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ModelGrid::save dataFile " + path + "\n");
    ModelGrid back;
    EXPECT_TRUE(back.load_file(VelmoraAppData::root_path_of(path)));
    EXPECT_EQ(back.m_originX, 1000.0);
    EXPECT_EQ(back.m_nodeCountX, 3);
    EXPECT_EQ(back.m_inlineAtOrigin, 100);
    ASSERT_EQ(back.m_mapArrayFloat2D.count(Hdr::Fold), 1u);
    EXPECT_EQ(back.m_mapArrayFloat2D.at(Hdr::Fold)->m_data[2][1], 7.0f);
    EXPECT_EQ(back.m_mapArrayFloat2D.at(Hdr::Fold)->m_data[0][0], 2.5f);
    EXPECT_TRUE(back.m_mapArrayBool2D.at(Hdr::RayPath_Coverage)->m_data[1][1]);

    // A missing file leaves the grid alone and reports nothing.
    {
        const Reports reports;
        // A missing file gives true, so that result alone does not tell a caller that a grid was
        // loaded. Only a damaged file gives false.
        EXPECT_TRUE(back.load_file(VelmoraAppData::root_path_of(Tarnwick::Test::testHome() + "/missing.record")));
        EXPECT_EQ(back.m_originX, 1000.0);
        EXPECT_TRUE(reports.messages().empty());
    }
    // A file cut short is told as damaged, and the grid stays as it was.
    const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    const std::string cut = Tarnwick::Test::testHome() + "/cut.record";
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
        VelmoraAppData::root_path_of(cut), std::make_shared<Buffer>(bytes->data(), bytes->length() / 2), true));
    // Created after the shortened file is written, so the single message counted below comes from
    // the load.
    const Reports reports;
    EXPECT_FALSE(back.load_file(VelmoraAppData::root_path_of(cut)));
    EXPECT_EQ(back.m_nodeCountX, 3);
    EXPECT_EQ(reports.messages().size(), 1u);
}

// Grids made by setup or by a fit, each probed at one point.
TEST(ModelGrid, GeometryCases)
{
    // A way to make a grid, the geometry it must have, and one probe point. The toGrid, rx and ry
    // fields belong to to_grid, which rounds to the nearest node; outside belongs to locate, which
    // does not round.
    struct Case {
        const char* name;
        std::function<void(ModelGrid&)> make;
        double angle, originX, originY;
        int32_t countX, countY;
        double px, py;          // probe point
        bool toGrid;            // to_grid inside
        int32_t rx, ry;
        bool outside;           // locate's outside flag
    };
    // The inner function copies its captures because it is stored in the case list and runs after
    // the arguments of fit are gone. Capturing by reference would leave it reading dead objects.
    const auto fit = [](std::vector<std::pair<double, double>> xy, double spacing, std::vector<int> killed = {}) {
        return [=](ModelGrid& g) { g.autofit({positions(xy, killed)}, spacing); };
    };
    // Halves round up: 50 / 100 gives node 1, and 150 / 100 gives node 2, past the last one. A fit
    // adds two nodes on each side, so 1000 / 10 becomes 101 + 4 = 105 nodes and the origin moves
    // to -20. The probe (480, 990) in the tall rectangle is then node (500 / 10, 1010 / 10) = (50,
    // 101). A spacing of 0.2 is raised to 0.5, which puts 1.0 on node 2 instead of 5.
    const std::vector<Case> cases = {
        {"default at the first node", [](ModelGrid&) {}, 0, 0, 0, 2, 2, 0, 0, false, 0, 0, false},
        {"default between nodes", [](ModelGrid&) {}, 0, 0, 0, 2, 2, 50, 50, true, 1, 1, false},
        {"default past the last node", [](ModelGrid&) {}, 0, 0, 0, 2, 2, 150, 50, false, 2, 1, false},
        {"just before the first node", [](ModelGrid&) {}, 0, 0, 0, 2, 2, -40, 10, false, 0, 0, true},
        {"inline axis north", [](ModelGrid& g) { g.setup(500, 600, 10, kPi / 2, 4, 3); }, kPi / 2, 500, 600, 4, 3,
         490, 630, true, 3, 1, false},
        {"30 degrees", [](ModelGrid& g) { g.setup(0, 0, 10, kPi / 6, 5, 5); }, kPi / 6, 0, 0, 5, 5,
         20 * std::cos(kPi / 6) - 30 * std::sin(kPi / 6), 20 * std::sin(kPi / 6) + 30 * std::cos(kPi / 6), true, 2, 3,
         false},
        {"spacing raised", [](ModelGrid& g) { g.setup(0, 0, 0.2, 0, 10, 10); }, 0, 0, 0, 10, 10, 1.0, 1.0, true, 2, 2,
         false},
        {"fit of a wide rectangle", fit(rectangle(1000, 500, 0), 10), 0, -20, -20, 105, 55, 0, 0, true, 2, 2, false},
        {"fit of a tall rectangle", fit(rectangle(500, 1000, 0), 10), 0, -20, -20, 55, 105, 480, 990, true, 50, 101,
         false},
        {"killed rows do not count", fit({{0, 0}, {1000, 0}, {0, 500}, {1000, 500}, {5000, 5000}}, 10, {4}), 0, -20,
         -20, 105, 55, 1020, 520, true, 104, 54, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGrid g;
        c.make(g);
        EXPECT_NEAR(g.m_angle, c.angle, 1e-12);
        EXPECT_NEAR(g.m_originX, c.originX, 1e-9);
        EXPECT_NEAR(g.m_originY, c.originY, 1e-9);
        EXPECT_EQ(g.m_nodeCountX, c.countX);
        EXPECT_EQ(g.m_nodeCountY, c.countY);
        EXPECT_GE(g.m_nodeSpacingH, 0.5);
        // The nearest node is checked before locate runs, since locate writes the same location
        // record. The two answers are not opposites: the default grid's point (0, 0) is expected
        // to fail to_grid while its outside flag stays false.
        EXPECT_EQ(g.to_grid(c.px, c.py), c.toGrid);
        EXPECT_EQ(g.location().rx, c.rx);
        EXPECT_EQ(g.location().ry, c.ry);
        // The result is ignored because a grid without coverage locates nothing; the outside flag
        // is set all the same.
        g.locate(c.px, c.py);
        EXPECT_EQ(g.location().outside, c.outside);
        // Node positions and fractional indices are inverse to each other.
        double fx = 0, fy = 0;
        // The indices 1.25 and 2.5 lie beyond the default grid of 2 x 2 nodes, so this also shows
        // that neither conversion clamps to the grid.
        g.fractional(g.nodeX(1.25, 2.5), g.nodeY(1.25, 2.5), fx, fy);
        EXPECT_NEAR(fx, 1.25, 1e-9);
        EXPECT_NEAR(fy, 2.5, 1e-9);
    }

    // A rectangle turned by 30 degrees: the search finds the turn (to its
    // resolution) and covers every corner.
    ModelGrid turned;
    const auto corners = rectangle(1000, 500, kPi / 6);
    turned.autofit({positions(corners)}, 10);
    EXPECT_NEAR(turned.m_angle, kPi / 6, 0.01);
    for (const auto& [x, y] : corners) EXPECT_TRUE(turned.to_grid(x, y)) << x << " " << y;
    // The unturned rectangle needs 105 x 55 nodes. An angle off by 0.01 widens the box by about
    // 1000 * 0.01 = 10, or one node, so the bound leaves room for the search's resolution but not
    // for a badly wrong turn.
    EXPECT_LE(turned.m_nodeCountX * turned.m_nodeCountY, 115 * 65);

    // With no live row the grid stays as it was, with one report.
    ModelGrid none;
    none.setup(1, 2, 30, 0.1, 7, 8);
    const Reports reports;
    // Both rows are killed and the second table is null, so nothing is left to fit. The call after
    // it passes no tables at all. Each gives one report, and the angle 0.3 passed there must not
    // replace 0.1.
    none.fit_to_geometry({positions({{0, 0}, {100, 100}}, {0, 1}), nullptr});
    none.fit_with_angle({}, 0.3, 10);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"no live positions to fit", "no live positions to fit"}));
    EXPECT_EQ(none.m_originX, 1.0);
    EXPECT_EQ(none.m_angle, 0.1);
    EXPECT_EQ(none.m_nodeCountX, 7);
}

// The fit to the geometry keeps the grid's spacing for surveys of every
// ordinary extent; positions spread so far that the grid would pass
// kMaxFitNodes get the smallest whole multiple of the spacing that stays
// within, while autofit keeps the spacing it is given.
TEST(ModelGrid, FitToGeometryKeepsTheNodeCountBounded)
{
    // The spacing before and after the fit, with the node counts where they are known exactly.
    // Surveys at a searched angle leave the counts at 0, because a small change of angle can shift
    // them by a node.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> xy;
        double spacing;
        double spacingAfter;
        int32_t countX, countY;  // 0: not checked
    };
    auto utm = rectangle(20000, 30000, 0.3);
    // The pairs are changed in place through references. The stray list is copied only afterwards,
    // so its added (0, 0) lies more than four million units from the survey.
    for (auto& [x, y] : utm) x += 500000, y += 4100000;
    auto stray = utm;
    stray.emplace_back(0.0, 0.0);
    // The area of 2e6 by 1e6 would need 20005 x 10005 nodes at spacing 100, about 200 million. At
    // 700 the whole steps are 2857 and 1428, and five more nodes on each axis give 2862 x 1433,
    // about 4.1 million. The line stays at 100, since its second axis has only the 5 nodes of the
    // margins.
    const std::vector<Case> cases = {
        {"a small survey", rectangle(1000, 500, 0), 10, 10, 105, 55},
        {"a survey in UTM coordinates", utm, 25, 25, 0, 0},
        {"a line of 2e6", {{0, 0}, {2e6, 0}}, 100, 100, 20005, 5},
        {"an area of 2e6 by 1e6", rectangle(2e6, 1e6, 0), 100, 700, 2862, 1433},
        {"a survey with a position at the origin", stray, 25, 200, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGrid g;
        g.setup(0, 0, c.spacing, 0, 2, 2);
        testing::internal::CaptureStdout();
        g.fit_to_geometry({positions(c.xy)});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_DOUBLE_EQ(g.nodeSpacingH(), c.spacingAfter);
        // The fit must print a line with "raised" exactly when it changed the spacing, so both
        // directions are checked in one comparison.
        EXPECT_EQ(out.find("raised") != std::string::npos, c.spacingAfter != c.spacing) << out;
        if (c.countX > 0) {
            EXPECT_EQ(g.nodeCountX(), c.countX);
            EXPECT_EQ(g.nodeCountY(), c.countY);
        }
        // One factor is widened first, so the product is formed in 64 bits and cannot wrap before
        // it is compared with the limit.
        EXPECT_LE(int64_t(g.nodeCountX()) * g.nodeCountY(), ModelGrid::kMaxFitNodes);
        for (const auto& [x, y] : c.xy) EXPECT_TRUE(g.to_grid(x, y)) << x << " " << y;
        // An unchanged spacing has no smaller multiple to try: the difference below would be 0.
        if (c.spacingAfter == c.spacing) continue;
        // One multiple less would not do.
        ModelGrid finer;
        // The next smaller multiple is 700 - 100 = 600 for the area, giving 3338 x 1671 or about
        // 5.6 million nodes, which must be over the limit. It goes through autofit because that
        // does not raise the spacing it is given.
        finer.autofit({positions(c.xy)}, c.spacingAfter - c.spacing);
        EXPECT_GT(int64_t(finer.nodeCountX()) * finer.nodeCountY(), ModelGrid::kMaxFitNodes);
    }

    ModelGrid chosen;
    chosen.autofit({positions(rectangle(2e6, 1e6, 0))}, 100);
    EXPECT_DOUBLE_EQ(chosen.nodeSpacingH(), 100.0);
    EXPECT_EQ(chosen.nodeCountX(), 20005);
    EXPECT_EQ(chosen.nodeCountY(), 10005);
}

TEST(ModelGrid, LocateNeedsCoverage)
{
    ModelGrid g;
    g.setup(0, 0, 10, 0, 4, 3);
    // No coverage array: one all-false array is made, and nothing is located.
    EXPECT_FALSE(g.locate(15, 12));
    ASSERT_EQ(g.m_mapArrayBool2D.count(Hdr::RayPath_Coverage), 1u);
    // Inside and covered are separate: the point lies in a full cell, but the new array marks none
    // of its nodes as covered.
    EXPECT_TRUE(g.location().inside);
    EXPECT_FALSE(g.location().covered);

    g.m_coverage->fill(true);
    ASSERT_TRUE(g.locate(15, 12));
    // This is a reference into the grid, not a copy, so its checks come before the next locate.
    // The point (15, 12) has indices 1.5 and 1.2, which gives cell (1, 1) with offsets 0.5 and
    // 0.2.
    const ModelGridLocation& l = g.location();
    EXPECT_EQ(l.ix0, 1);
    EXPECT_EQ(l.iy0, 1);
    EXPECT_FLOAT_EQ(l.dx, 0.5f);
    EXPECT_FLOAT_EQ(l.dy, 0.2f);
    // The four corners run through the crossline index first. Each weight is the offset or one
    // minus it, so the products are 0.4, 0.1, 0.4 and 0.1 and add up to 1.
    const int32_t ix[4] = {1, 1, 2, 2};
    const int32_t iy[4] = {1, 2, 1, 2};
    const float wx[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float wy[4] = {0.8f, 0.2f, 0.8f, 0.2f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(l.node_ix[c], ix[c]);
        EXPECT_EQ(l.node_iy[c], iy[c]);
        EXPECT_FLOAT_EQ(l.weight_x[c], wx[c]);
        EXPECT_FLOAT_EQ(l.weight_y[c], wy[c]);
        EXPECT_NEAR(l.distance[c], std::hypot(15 - 10.0 * ix[c], 12 - 10.0 * iy[c]), 1e-9);
    }
    // The last cell's far corners lie outside the grid; one uncovered node
    // is enough to refuse a point.
    EXPECT_FALSE(g.locate(35, 5));
    EXPECT_FALSE(g.location().inside);
    // Node (0, 0) is a corner of the cell holding (5, 5). Taking away its coverage refuses the
    // point but leaves it inside.
    g.m_coverage->m_data[0][0] = false;
    EXPECT_FALSE(g.locate(5, 5));
    EXPECT_TRUE(g.location().inside);
    // Not a number stays away from every node.
    EXPECT_FALSE(g.locate(std::nan(""), 5));
    EXPECT_FALSE(g.to_grid(5, std::nan("")));
}

TEST(ModelGrid, LocateCellFindsTheCellOfLocate)
{
    // Turned grids, points inside, on nodes, past every edge and not numbers,
    // and a coverage hole: the cell-only form agrees with locate everywhere
    // and leaves the location record alone.
    for (const double angle : {0.0, 0.4, M_PI / 2, -2.3}) {
        SCOPED_TRACE(angle);
        ModelGrid g;
        g.setup(500.0, -300.0, 7.5, angle, 9, 6);
        // One uncovered node spoils the four cells around it, those starting at inline index 3 or
        // 4 and crossline index 1 or 2.
        g.array_bool(Hdr::RayPath_Coverage, true)->m_data[4][2] = false;
        std::vector<std::pair<double, double>> points;
        // The steps never land on a whole index within these ranges, so points exactly on nodes
        // are added by hand below. One of them, (8, 5), is the last node of the 9 x 6 grid.
        for (double fx = -1.5; fx <= 10.0; fx += 0.37)
            for (double fy = -1.25; fy <= 7.0; fy += 0.41) points.push_back({g.nodeX(fx, fy), g.nodeY(fx, fy)});
        points.push_back({g.nodeX(3, 2), g.nodeY(3, 2)});
        points.push_back({g.nodeX(8, 5), g.nodeY(8, 5)});
        points.push_back({std::nan(""), 0.0});
        points.push_back({0.0, std::nan("")});
        int32_t found = 0;
        for (const auto& [x, y] : points) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const bool located = g.locate(x, y);
            // Copied, because a reference would follow any change made by locate_cell and the
            // comparison below could not show it.
            const ModelGridLocation before = g.location();
            // The value -7 is no valid index or offset, so a result that was not written stands
            // out.
            int32_t ix0 = -7, iy0 = -7;
            float dx = -7.0f, dy = -7.0f;
            EXPECT_EQ(g.locate_cell(x, y, ix0, iy0, dx, dy), located);
            EXPECT_EQ(g.location().ix0, before.ix0);
            EXPECT_EQ(g.location().iy0, before.iy0);
            EXPECT_EQ(g.location().inside, before.inside);
            if (!located) continue;
            ++found;
            EXPECT_EQ(ix0, before.ix0);
            EXPECT_EQ(iy0, before.iy0);
            EXPECT_FLOAT_EQ(dx, before.dx);
            EXPECT_FLOAT_EQ(dy, before.dy);
        }
        // Keeps the loop from passing with hardly any point compared. The scan has 21 x 12 = 252
        // points inside the grid and 5 x 5 = 25 of them fall in the four cells of the hole, which
        // leaves 227.
        EXPECT_GT(found, 200);
        // Many points at once: the same cells, whatever their neighbours in a
        // batch; entries of points not found are left alone.
        const int32_t n = static_cast<int32_t>(points.size());
        std::vector<double> xs, ys;
        for (const auto& [x, y] : points) {
            xs.push_back(x);
            ys.push_back(y);
        }
        std::vector<int32_t> ix(points.size(), -7), iy(points.size(), -7);
        std::vector<float> dx(points.size(), -7.0f), dy(points.size(), -7.0f);
        // A plain bool array is used because std::vector<bool> packs its elements and cannot give
        // a pointer to bool. The trailing parentheses set every entry to false.
        std::unique_ptr<bool[]> in(new bool[points.size()]());
        // Coordinates go in as two separate arrays, and the return value is the number of points
        // found, which must match the count from the single lookups.
        EXPECT_EQ(g.locate_cells(xs.data(), ys.data(), n, in.get(), ix.data(), iy.data(), dx.data(), dy.data()), found);
        for (int32_t c = 0; c < n; ++c) {
            int32_t i = -7, j = -7;
            float ox = -7.0f, oy = -7.0f;
            const bool one = g.locate_cell(xs[c], ys[c], i, j, ox, oy);
            ASSERT_EQ(in[c], one) << c;
            if (!one) {
                EXPECT_EQ(ix[c], -7) << c;
                continue;
            }
            EXPECT_EQ(ix[c], i) << c;
            EXPECT_EQ(iy[c], j) << c;
            // Compared exactly, unlike the check against locate above: the batch form must give
            // the same float as the single form, whatever the position in the batch.
            EXPECT_EQ(dx[c], ox) << c;
            EXPECT_EQ(dy[c], oy) << c;
        }
    }
}

TEST(ModelGrid, ArraysAndSizes)
{
    ModelGrid g;
    g.setup(0, 0, 10, 0, 100, 50);
    const auto cover = g.array_bool(Hdr::RayPath_Coverage, true);
    EXPECT_EQ(cover->length1, 100);
    EXPECT_EQ(cover->length2, 50);
    EXPECT_EQ(g.array_bool(Hdr::RayPath_Coverage, false), cover);  // the stored array, not a new one
    g.array_float(Hdr::Fold, 0);
    g.array_float(Hdr::RayPath_MinOffset, 0);
    EXPECT_EQ(g.memory_size(), 51000);
    // Neither an empty name nor a null array may be stored, so the map still holds just the
    // coverage.
    g.set_array_bool("", cover);
    g.set_array_bool("x", nullptr);
    EXPECT_EQ(g.m_mapArrayBool2D.size(), 1u);

    // A fraction of -0.4 is outside for locate but node 0 for the table check.
    g.m_coverage = cover;
    // Fraction -0.4 rounds to node 0 and passes; 5000 / 10 is node 500, past the last node 99, and
    // is counted; the row at -400 is killed and is skipped. That makes one bad row.
    auto rows = positions({{-4, 5}, {5000, 5}, {-400, 5}}, {2});
    testing::internal::CaptureStdout();
    g.checkGeometryTable(rows);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ModelGrid::checkGeometryTable numBad 1\n");
    EXPECT_FALSE(g.locate(-4, 5));
    EXPECT_TRUE(g.location().outside);
}

TEST(ModelGrid, ArraysLeftAtAnOldSizeAreNotWrittenSoTheRecordStaysReadable)
{
    // A change of geometry keeps the arrays at their old size; the record
    // written afterwards must still read back.
    ModelGrid g;
    g.setup(0, 0, 10, 0, 4, 3);
    g.array_float(Hdr::Fold, 2.0f);
    // The new node count leaves Fold at 4 x 3, while the coverage array made after it gets 5 x 3.
    // Only Fold is then left out of the record, and the report names it.
    g.setup(0, 0, 10, 0, 5, 3);
    g.array_bool(Hdr::RayPath_Coverage, true);
    Reports reports;
    auto buffer = std::make_shared<Buffer>(100);
    g.serialize(buffer);
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"grid arrays not written, their size is not the grid's 5 x 3 nodes: Fold"});
    // Writing leaves the position at the end of the record, so it is set back to the start before
    // reading.
    buffer->m_position = 0;
    ModelGrid back;
    EXPECT_TRUE(back.deserialize(buffer));
    EXPECT_EQ(back.nodeCountX(), 5);
    EXPECT_EQ(back.m_mapArrayBool2D.count(Hdr::RayPath_Coverage), 1u);
    EXPECT_EQ(back.m_mapArrayFloat2D.count(Hdr::Fold), 0u);
}

TEST(ModelGrid, FillFromGeometry)
{
    ModelGrid g;
    g.setup(0, 0, 10, 0, 6, 4);
    // Live shots at nodes (1, 1) and (4, 2); a killed station would pull (0, 0).
    auto shots = positions({{10, 10}, {41, 19}}, {}, {10.0f, 40.0f});
    // The killed station carries 1000, far above the shots, so if it were used it would push
    // nearby nodes over the upper bound checked below.
    auto stations = positions({{0, 0}}, {0}, {1000.0f});
    std::shared_ptr<Array_Float_2D> out = g.array_float("Elevation", 0);
    // A second pointer to the same array, to show that the call fills the array it is given and
    // does not put another in its place.
    const auto kept = out;
    g.fill_from_geometry(out, "Value", shots, stations);
    EXPECT_EQ(out, kept);  // filled in place
    EXPECT_FLOAT_EQ(out->m_data[1][1], 10.0f);
    EXPECT_FLOAT_EQ(out->m_data[4][2], 40.0f);
    // Gridded values must stay between the lowest and highest live value, also at nodes away from
    // both shots.
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            EXPECT_GE(out->m_data[i][j], 10.0f);
            EXPECT_LE(out->m_data[i][j], 40.0f);
        }
    std::shared_ptr<Array_Float_2D> fresh;
    // A null array is replaced by a new one of the grid's size, and a null station table is
    // accepted. The same value at (5, 3) as before shows that the killed station had no part in
    // the result.
    g.fill_from_geometry(fresh, "Value", shots, nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->length1, 6);
    EXPECT_FLOAT_EQ(fresh->m_data[5][3], out->m_data[5][3]);
}

// A survey turned by 20 degrees: the grid is fitted to the live shots and
// stations, a plane of elevations is gridded onto its nodes, points are
// located in it, and the grid survives its record file.
TEST(ModelGrid, FitFillLocateSave)
{
    const double a = 20.0 * kPi / 180.0;
    const auto turn = [a](double u, double v) {
        return std::make_pair(u * std::cos(a) - v * std::sin(a), u * std::sin(a) + v * std::cos(a));
    };
    const auto plane = [](double x, double y) { return static_cast<float>(100.0 + 0.01 * x - 0.02 * y); };
    std::vector<std::pair<double, double>> shotXY, stationXY;
    std::vector<float> shotZ, stationZ;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 10; ++j) {
            const auto p = turn(i * 100.0, j * 100.0);
            // Positions alternate like a chessboard between the two tables, so the fit and the
            // gridding have to combine both to see the full pattern.
            auto& xy = (i + j) % 2 ? shotXY : stationXY;
            auto& z = (i + j) % 2 ? shotZ : stationZ;
            xy.push_back(p);
            z.push_back(plane(p.first, p.second));
        }
    // A killed station far away would stretch the grid.
    stationXY.push_back({50000, 50000});
    stationZ.push_back(0.0f);
    auto shots = positions(shotXY, {}, shotZ);
    // The killed index is the last row, so it is worked out after the far position has been
    // appended.
    auto stations = positions(stationXY, {static_cast<int>(stationXY.size()) - 1}, stationZ);

    ModelGrid grid;
    grid.autofit({shots, stations}, 50.0);
    EXPECT_NEAR(grid.m_angle, a, 0.01);
    // The extent of 2000 gains two nodes of 50 on each side, so 2200 / 50 + 1 = 45; across it is
    // 1200 / 50 + 1 = 25. The tolerance of 2 allows for the small error of the fitted angle.
    EXPECT_NEAR(grid.m_nodeCountX, 2200 / 50 + 1, 2);
    EXPECT_NEAR(grid.m_nodeCountY, 1200 / 50 + 1, 2);

    std::shared_ptr<Array_Float_2D> elevation;
    grid.fill_from_geometry(elevation, "Value", shots, stations);
    // Filling does not store the array under a name. It has to be put in the map here, or the
    // saved record would not contain it.
    grid.m_mapArrayFloat2D["Elevation"] = elevation;
    grid.array_bool(Hdr::RayPath_Coverage, true);
    // Nodes holding a position carry its value; every node lies near the plane.
    const auto [x, y] = turn(1000.0, 500.0);
    ASSERT_TRUE(grid.to_grid(x, y));
    // The plane changes by at most about 0.0224 per unit of distance. The nearest node is no more
    // than half a cell diagonal away, 35.4 units, so its value differs by at most 0.8, within the
    // tolerance of 1.
    EXPECT_NEAR(elevation->m_data[grid.location().rx][grid.location().ry], plane(x, y), 1.0f);
    ASSERT_TRUE(grid.locate(x, y));
    const ModelGridLocation& l = grid.location();
    // Each corner counts with the product of its two weights, which is the interpolation the
    // location record is laid out for.
    float bilinear = 0.0f;
    for (int c = 0; c < 4; ++c)
        bilinear += l.weight_x[c] * l.weight_y[c] * elevation->m_data[l.node_ix[c]][l.node_iy[c]];
    EXPECT_NEAR(bilinear, plane(x, y), 1.0f);
    // Saved by value, since the next locate writes over the record that l refers to.
    const int32_t ix0 = l.ix0;
    EXPECT_FALSE(grid.locate(50000, 50000));

    const std::string path = Tarnwick::Test::testHome() + "/fitted.grid";
    testing::internal::CaptureStdout();
    VELMORA_SETUP(grid.save(VelmoraAppData::root_path_of(path)));
    testing::internal::GetCapturedStdout();
    ModelGrid back;
    back.load_file(VelmoraAppData::root_path_of(path));
    // Exact equality is right here: the record holds the doubles as they are, with no rounding to
    // text as in the corner file.
    EXPECT_EQ(back.m_angle, grid.m_angle);
    EXPECT_EQ(back.m_originX, grid.m_originX);
    EXPECT_EQ(back.m_nodeCountY, grid.m_nodeCountY);
    EXPECT_EQ(back.m_mapArrayFloat2D.at("Elevation")->m_data[3][4], elevation->m_data[3][4]);
    // This works only because the coverage array was saved with the grid; without it the loaded
    // grid would refuse each point.
    ASSERT_TRUE(back.locate(x, y));
    EXPECT_EQ(back.location().ix0, ix0);
}

namespace {

// Each line is inline, crossline, X, Y. The second corner is 100 inlines and 2500 units east of
// the first, the third 50 crosslines and 1250 units north, so both bins are 25.
const std::vector<std::string> kCorners = {"1000,2000,500000.0,4000000.0", "1100,2000,502500.0,4000000.0",
                                           "1000,2050,500000.0,4001250.0"};

}  // namespace

TEST(ModelGridThreeCorners, SetsTheGridOrTellsWhyNot)
{
    const std::string root = Tarnwick::Test::testHome() + "/three_corners";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root)));
    // The notice text and the text written to the notes file are kept apart because they differ
    // for unequal bins.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* shown;  // nullptr: imported
        const char* noted;
    };
    // Works on a copy of the good corners and replaces one line, so each case has a single cause
    // of failure in view.
    const auto with = [](size_t line, const std::string& text) {
        auto lines = kCorners;
        lines[line] = text;
        return lines;
    };
    // The crossline bin of 26 comes from 1300 / 50. In the last case the inline bin is 5 / 100 =
    // 0.05, which also differs from the crossline bin of 25; the expected text shows that the size
    // is tested before equality.
    const std::vector<Case> cases = {
        {"good", kCorners, nullptr, nullptr},
        {"not orthogonal", with(2, "1000,2050,500001.0,4001250.0"), "Axes not orthogonal", "Axes not orthogonal"},
        {"left-handed", with(2, "1000,2050,500000.0,3998750.0"), "Must have right-hand axes",
         "Must have right-hand axes"},
        {"crossline bin 26", with(2, "1000,2050,500000.0,4001300.0"), "Inline/crossline bin sizes must be the same",
         "Iline/crossline bin sizes must be the same"},
        {"three fields", with(0, "1000,2000,500000.0"), "First line does not have four comma separated values",
         "First line does not have four comma separated values"},
        {"second line on another crossline", with(1, "1100,2001,502500.0,4000000.0"),
         "First and second lines must have same crossline and increasing inline",
         "First and second lines must have same crossline and increasing inline"},
        {"third line on another inline", with(2, "999,2050,500000.0,4001250.0"),
         "First and third lines must have same inline and increasing crossline",
         "First and third lines must have same inline and increasing crossline"},
        {"tiny bins", with(1, "1100,2000,500005.0,4000000.0"), "Bin size too small", "Bin size too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root + "/corners.csv";
        // The cases share one file name, so notes from the case before are removed and cannot be
        // taken for this one's.
        fs.file_remove(VelmoraAppData::root_path_of(path).suffixed("_comments"));
        ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(path), c.lines));
        ModelGrid g;
        // None of these values matches the corner file, so a refused import that changed the
        // origin, spacing or node count would show.
        g.setup(1, 2, 30, 0.5, 7, 8);
        auto notice = std::make_shared<ProgressNotice_Log>();
        testing::internal::CaptureStdout();
        const bool ok = g.importThreeCornerCSV(VelmoraAppData::root_path_of(path), notice);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.shown == nullptr);
        std::vector<std::string> notes;
        if (!c.shown) {
            EXPECT_TRUE(notice->calls().empty());
            EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(path).suffixed("_comments")));
            EXPECT_DOUBLE_EQ(g.originX(), 500000);
            EXPECT_DOUBLE_EQ(g.originY(), 4000000);
            EXPECT_EQ(g.inlineAtOrigin(), 1000);
            EXPECT_EQ(g.crosslineAtOrigin(), 2000);
            // Both end lines count: 1100 - 1000 + 1 = 101 and 2050 - 2000 + 1 = 51. The angle is 0
            // because the second corner lies due east of the first.
            EXPECT_EQ(g.nodeCountX(), 101);
            EXPECT_EQ(g.nodeCountY(), 51);
            EXPECT_DOUBLE_EQ(g.nodeSpacingH(), 25);
            EXPECT_DOUBLE_EQ(g.angle(), 0);
            EXPECT_NEAR(g.nodeY(0, 50), 4001250.0, 1e-6);
            continue;
        }
        const auto shown = notice->calls("notice");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, "Cannot import grid");
        EXPECT_EQ(shown[0].second, c.shown);
        ASSERT_TRUE(fs.text_read(VelmoraAppData::root_path_of(path).suffixed("_comments"), notes, true));
        // The notes repeat the lines of the input, then add a line with one space, a heading and
        // the reason. The input file itself is not the one extended.
        auto expected = c.lines;
        expected.insert(expected.end(), {" ", "Three corner import notes....", c.noted});
        EXPECT_EQ(notes, expected);
        // The caller saves the grid whatever the result: it is as it was.
        EXPECT_DOUBLE_EQ(g.originX(), 1);
        EXPECT_DOUBLE_EQ(g.nodeSpacingH(), 30);
        EXPECT_EQ(g.inlineAtOrigin(), 1000) << "the default";
        EXPECT_EQ(g.nodeCountX(), 7);
    }

    // Two lines: false, neither notice nor notes; a bin of 0.3 becomes 0.5.
    const std::string path = root + "/short.csv";
    // Too few lines is a quieter failure than the others: the result is false, but nothing is
    // shown and no notes file appears.
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(path), {kCorners[0], kCorners[1]}));
    ModelGrid g;
    auto notice = std::make_shared<ProgressNotice_Log>();
    EXPECT_FALSE(g.importThreeCornerCSV(VelmoraAppData::root_path_of(path), notice));
    EXPECT_TRUE(notice->calls().empty());
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(path).suffixed("_comments")));
    // Ten inlines over 3 units give a bin of 0.3, and the crosslines match. It is accepted and
    // raised to 0.5, unlike the 0.05 above, which is refused. The null notice shows that an import
    // can run without one.
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(path), {"1,1,0,0", "11,1,3,0", "1,11,0,3"}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(g.importThreeCornerCSV(VelmoraAppData::root_path_of(path), nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(g.nodeSpacingH(), 0.5);
}
