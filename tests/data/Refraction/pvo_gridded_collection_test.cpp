/*
 * Checks the gridded cells and their collection, first from files and then in memory. The put
 * functions build byte vectors that cellBytes and writeDescription join into a cell file and a
 * Description.file, which the constructor of PVO_Gridded_Data and the load of the collection read
 * back. The later tests skip the files: memoryCell and memoryCollection fill the fields directly,
 * so that weights, curves and counts are simple enough to work out by hand. From these the tests
 * derive trends, halo shares and samples for a time map.
 */
#include "data/Refraction/pvo_gridded_collection.h"

#include "data/Refraction/moveouttrenddata.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Tarnwick;

namespace {

// The bytes are copied in the order of the host, as in the other put functions, so the files match
// a reader that expects the byte order of the machine running the test.
void putInt32(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}
void putInt64(std::vector<uint8_t>& out, int64_t v)
{
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    out.insert(out.end(), b, b + 8);
}
void putDouble(std::vector<uint8_t>& out, double v)
{
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    out.insert(out.end(), b, b + 8);
}
void putRecord(std::vector<uint8_t>& out, const std::vector<std::pair<std::string, std::string>>& keys)
{
    DataStore record;
    for (const auto& [k, v] : keys) record.value_set(k, v);
    auto b = std::make_shared<Buffer>(256);
    record.serialize(b);
    // Just the part up to position() is taken, since the buffer may be larger than the record
    // written into it.
    out.insert(out.end(), b->data(), b->data() + b->position());
}
// The point count is 64 bits wide, while magic and version are 32; a narrower count would shift
// the points behind it.
void putPoints(std::vector<uint8_t>& out, const std::vector<std::pair<double, double>>& points)
{
    putInt32(out, 578227);
    putInt32(out, 1000);
    putInt64(out, static_cast<int64_t>(points.size()));
    for (auto [x, y] : points) {
        putDouble(out, x);
        putDouble(out, y);
    }
}
// A cut of 0 means the whole vector; another value keeps that many leading bytes to imitate a
// broken file. The ASSERT returns from this helper alone, so after a failed open the calling test
// goes on. The file is closed on return, before a reader opens it.
void writeFile(const QString& path, const std::vector<uint8_t>& bytes, size_t cut = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(cut ? cut : bytes.size()));
}

// A cell whose counts `counts` (offset bins outer) use bins of 100 and 10.
std::vector<uint8_t> cellBytes(const std::vector<std::vector<double>>& counts, int32_t magic = 6662982)
{
    std::vector<uint8_t> out;
    putInt32(out, magic);
    putInt32(out, 1000);
    putRecord(out, {{"OffsetBin", "100"}, {"TimeBin", "10"}});
    Array_Double_2D grid(static_cast<int32_t>(counts.size()), static_cast<int32_t>(counts[0].size()));
    for (size_t i = 0; i < counts.size(); ++i)
        for (size_t j = 0; j < counts[i].size(); ++j) grid.set(static_cast<int32_t>(i), static_cast<int32_t>(j), counts[i][j]);
    auto b = std::make_shared<Buffer>(1024);
    grid.serialize(b);
    out.insert(out.end(), b->data(), b->data() + b->position());
    putPoints(out, {{0, 1500}, {100, 2000}, {200, 2500}});
    putPoints(out, {{1000, 500}, {2000, 800}, {3000, 1000}});
    return out;
}

// After the record comes a second block with its own magic and version and a 64-bit number of
// keys. The keys are written as given, repeats included, and name the cell files i_j in the same
// folder.
void writeDescription(const QString& folder, const std::vector<std::pair<int32_t, int32_t>>& keys,
                      const std::vector<std::pair<std::string, std::string>>& record, int32_t version = 1000)
{
    std::vector<uint8_t> out;
    putInt32(out, 10022982);
    putInt32(out, version);
    putRecord(out, record);
    putInt32(out, 5780227);
    putInt32(out, 1000);
    putInt64(out, static_cast<int64_t>(keys.size()));
    for (auto [i, j] : keys) {
        putInt32(out, i);
        putInt32(out, j);
    }
    writeFile(folder + "/Description.file", out);
}

}  // namespace

TEST(PVO_Gridded_Data, CurvesAndStatistics)
{
    QTemporaryDir dir;
    // Offset bins 0 and 2 hold picks: centres 50 and 250; latest time bin 3: 35 ms.
    writeFile(dir.filePath("0_0"), cellBytes({{1, 0, 0, 0}, {0.4, 0, 0, 0}, {0, 0, 0, 2}}));
    PVO_Gridded_Data cell(VelmoraAppData::root_path_of(dir.filePath("0_0").toStdString()), {0, 0});
    // The fractional 0.4 counts in full: 1 + 0.4 + 2 = 3.4.
    EXPECT_DOUBLE_EQ(cell.TraceCount, 3.4);
    EXPECT_DOUBLE_EQ(cell.OffsetMin, 50);
    EXPECT_DOUBLE_EQ(cell.OffsetMax, 250);
    EXPECT_DOUBLE_EQ(cell.m_latestTime, 35);
    // The factor 0.2 fits the offset range 250 - 50 = 200 over 1000. It enters squared, so the
    // weight is 0.04 * 3.4 / 1000 = 0.000136.
    EXPECT_DOUBLE_EQ(cell.Weight, 0.2 * 0.2 * 3.4 / 1000);

    struct Case {
        double x;
        double time;
    };
    // Below the first point the curve runs to the origin: 500 / 1000 * 500 = 250. Between points
    // it is linear, and beyond the last it keeps the last slope of 200 per 1000, which gives 1200
    // at 4000.
    for (const Case& c : {Case{500, 250}, Case{1500, 650}, Case{3000, 1000}, Case{4000, 1200}})
        EXPECT_EQ(cell.predicted_time(c.x), std::make_pair(c.time, true)) << c.x;
    // The field time holds the profile value here. Unlike the predicted curve, the profile keeps
    // its end values outside its points: 1500 below 0 and 2500 above 200.
    for (const Case& c : {Case{-10, 1500}, Case{50, 1750}, Case{300, 2500}})
        EXPECT_EQ(cell.profile_value(c.x), std::make_pair(c.time, true)) << c.x;
    // Three points are the least for a curve. With two left the second member of the result is
    // false, even for positions between the remaining points.
    cell.m_predicted.pop_back();
    cell.m_profile.pop_back();
    EXPECT_FALSE(cell.predicted_time(1500).second);
    EXPECT_FALSE(cell.profile_value(50).second);

    // A foreign magic gives the empty cell.
    writeFile(dir.filePath("1_0"), cellBytes({{1}}, 123));
    PVO_Gridded_Data foreign(VelmoraAppData::root_path_of(dir.filePath("1_0").toStdString()), {1, 0});
    // These are the values of a cell without data. A foreign magic is not counted as damage, so
    // m_damaged stays false.
    EXPECT_EQ(foreign.TraceCount, 0);
    EXPECT_EQ(foreign.OffsetMin, 1e10);
    EXPECT_EQ(foreign.Weight, 1);
    EXPECT_FALSE(foreign.m_counts);
    EXPECT_FALSE(foreign.m_damaged);
}

TEST(PVO_Gridded_Collection, AcceptedCellsAndDamage)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Three cells with the range 200 and one with 100, equal counts; one
    // listed cell has no file, one is damaged, one is repeated.
    const std::vector<std::vector<double>> wide{{10, 0}, {0, 0}, {0, 10}};
    // The total of 20 is the same as in the wide cells, so just the offset range sets this cell
    // apart: 150 - 50 = 100. By the weight formula that makes 0.0002 against 0.0008.
    const std::vector<std::vector<double>> narrow{{10, 0}, {0, 10}, {0, 0}};
    writeFile(folder + "/0_0", cellBytes(wide));
    writeFile(folder + "/1_0", cellBytes(wide));
    writeFile(folder + "/-1200_5", cellBytes(wide));
    writeFile(folder + "/2_0", cellBytes(narrow));
    const std::vector<uint8_t> whole = cellBytes(wide);
    // The last 20 of the 48 bytes of predicted points are missing, so the file ends inside the
    // second point, with the counts before it complete.
    writeFile(folder + "/3_0", whole, whole.size() - 20);
    writeDescription(folder, {{0, 0}, {1, 0}, {-1200, 5}, {2, 0}, {9, 9}, {3, 0}, {0, 0}},
                     {{"CenterSpacing", "500"}, {"Radius", "700"}, {"OffsetCount", "3"}, {"TimeCount", "2"}});

    // The reporter is shared by the whole process, so the test compares the difference and not the
    // total.
    const int64_t before = ErrorReporter::instance().errorCount();
    PVO_Gridded_Collection c;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.load(VelmoraAppData::root_path_of(folder.toStdString()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ErrorReporter::instance().errorCount() - before, 1);
    // The key list keeps all seven entries, the repeated one too. The cells are five: the repeat
    // falls together with its first entry and (9, 9) has no file. The damaged cell is among them
    // but is not accepted.
    EXPECT_EQ(c.m_keys.size(), 7u);
    EXPECT_EQ(c.m_cells.size(), 5u);
    // The record has no Pick entry. The lower case spelling sets this apart from the Error that
    // stays when no record is read at all.
    EXPECT_EQ(c.m_pick, "error");
    EXPECT_EQ(c.CenterSpacing, 500);
    EXPECT_EQ(c.OffsetCount, 3);
    std::vector<PVO_CellKey> accepted;
    for (const auto& [key, cell] : c.m_accepted) accepted.push_back(key);
    EXPECT_EQ(accepted, (std::vector<PVO_CellKey>{{-1200, 5}, {0, 0}, {1, 0}}));
    // The accepted limits come from the wide cells: the centre of offset bin 2 is 250 and that of
    // time bin 1 is 15.
    EXPECT_DOUBLE_EQ(c.m_acceptedOffsetMax, 250);
    EXPECT_DOUBLE_EQ(c.m_acceptedLatestTime, 15);
    EXPECT_TRUE(c.m_cells.at({3, 0})->m_damaged);

    // The pick version of the record.
    QTemporaryDir dir2;
    writeDescription(dir2.path(), {}, {{"Pick", "Pick_User"}});
    PVO_Gridded_Collection d;
    d.load(VelmoraAppData::root_path_of(dir2.path().toStdString()));
    EXPECT_EQ(d.m_pick, "Pick_User");
    EXPECT_TRUE(d.m_record);

    // Another version: no record, no cells, values kept.
    writeDescription(folder, {{0, 0}}, {{"Pick", "Pick_User"}}, 1001);
    PVO_Gridded_Collection e;
    e.load(VelmoraAppData::root_path_of(folder.toStdString()));
    EXPECT_FALSE(e.m_record);
    // The file 0_0 is still in the folder and listed, so the empty map shows that cells are not
    // loaded once the description is refused.
    EXPECT_TRUE(e.m_cells.empty());
    EXPECT_EQ(e.m_pick, "Error");
    EXPECT_EQ(e.m_acceptedOffsetMax, 0);
}

namespace {

// An accepted cell held in memory: 100 offset bins of 100, one time bin of
// 10 ms, its curve t = x * slope, and the weight given.
std::shared_ptr<PVO_Gridded_Data> memoryCell(PVO_CellKey key, double slope, double weight)
{
    auto c = std::make_shared<PVO_Gridded_Data>(VelmoraAppData::root_path_of("/nonexistent/cell"), key);
    c->m_counts = std::make_shared<Array_Double_2D>(100, 1);
    c->m_counts->fill(1.0);
    c->OffsetBin = 100;
    c->TimeBin = 10;
    c->TraceCount = 100;
    c->Weight = weight;
    c->m_predicted = {{1000, 1000 * slope}, {5000, 5000 * slope}, {10000, 10000 * slope}};
    return c;
}

PVO_Gridded_Collection memoryCollection(double spacing, const std::vector<std::shared_ptr<PVO_Gridded_Data>>& cells)
{
    PVO_Gridded_Collection c;
    c.m_record = std::make_shared<DataStore>();
    c.CenterSpacing = spacing;
    // Both maps share the same cell object, so each cell passes as accepted without the selection
    // made on loading.
    for (const auto& cell : cells) c.m_cells[cell->m_key] = c.m_accepted[cell->m_key] = cell;
    return c;
}

}  // namespace

TEST(PVO_Gridded_Collection, TrendCurvesFromThePredictedCurves)
{
    std::vector<std::shared_ptr<PVO_Gridded_Data>> cells;
    for (int32_t i = 0; i <= 3; ++i)
        for (int32_t j = 0; j <= 3; ++j) cells.push_back(memoryCell({i, j}, 0.5, 1.0));
    PVO_Gridded_Collection c = memoryCollection(5280, cells);
    struct Case {
        double spacing;
        size_t locations;
    };
    // The cells are 5280 apart. The results fit a step in whole cells with the fraction dropped:
    // 10000 / 5280 gives 1 and keeps all 16, while 20000 / 5280 gives 3 and keeps the indices 0
    // and 3 in both directions, so 4.
    for (const Case& k : {Case{10000, 16}, Case{20000, 4}}) {
        MoveoutTrendData trend;
        ASSERT_TRUE(c.create_trends(trend, k.spacing, 1000, 5000));
        EXPECT_EQ(trend.m_list.size(), k.locations) << k.spacing;
    }
    // R = 0: the own curve sampled every 1000 below 100 x 100.
    MoveoutTrendData trend;
    c.create_trends(trend, 10000, 1000, 5000);
    const auto& first = trend.m_list.front();
    EXPECT_EQ(first->m_x, 0);
    // The offsets run from 1000 to 9000: the 100 bins of 100 end at 10000, which is itself left
    // out. With the slope 0.5 the times are 500 to 4500.
    ASSERT_EQ(first->m_picks.size(), 9u);
    EXPECT_EQ(first->m_picks.front(), std::make_pair(1000.0, 500.0));
    EXPECT_EQ(first->m_picks.back(), std::make_pair(9000.0, 4500.0));

    // Two neighbours one cell away with equal weight count half as much as the centre.
    PVO_Gridded_Collection three = memoryCollection(
        100, {memoryCell({0, 0}, 1.0, 2.0), memoryCell({1, 0}, 0.5, 2.0), memoryCell({-1, 0}, 0.5, 2.0)});
    MoveoutTrendData mixed;
    // The radius 100 at the spacing 100 reaches one cell, so the centre takes in both neighbours.
    ASSERT_TRUE(three.create_trends(mixed, 100, 1000, 100));
    ASSERT_EQ(mixed.m_list.size(), 3u);
    // Searched by position, because the cell with index -1 also gives a location and the centre
    // need not be the first.
    const auto centre = *std::find_if(mixed.m_list.begin(), mixed.m_list.end(), [](const auto& l) { return l->m_x == 0; });
    // (2 * 1 + 1 * 0.5 + 1 * 0.5) / 4 = 0.75 per offset unit.
    EXPECT_DOUBLE_EQ(centre->m_picks.front().second, 750.0);

    // A spacing that is no number or not above 0 gives no accepted cells to the actions.
    for (double spacing : {0.0, -5.0, std::nan("")}) {
        PVO_Gridded_Collection bad = memoryCollection(spacing, cells);
        MoveoutTrendData untouched;
        untouched.add(1, 1, 100, false);
        EXPECT_FALSE(bad.create_trends(untouched, 10000, 1000, 5000));
        EXPECT_FALSE(bad.pick_kill_trend(untouched));
        EXPECT_EQ(bad.halo_share(100), 0.0);
        // The refused actions must leave the trend they were given as it was, including its
        // location without picks.
        EXPECT_EQ(untouched.m_list.size(), 1u);
    }
}

TEST(PVO_Gridded_Collection, HaloRejectionAndPickKillTrend)
{
    // All counts lie at 5 ms.
    auto inside = memoryCell({0, 0}, 0.0, 1.0);
    inside->m_predicted = {{0, 5}, {5000, 5}, {10000, 5}};
    // The curve passes through 5 ms, the centre of the one time bin, so no count lies outside the
    // halo.
    EXPECT_NEAR(inside->halo_rejection(10), 0.0, 1e-9);
    auto late = memoryCell({1, 0}, 0.0, 1.0);
    late->m_predicted = {{0, -500}, {5000, -500}, {10000, -500}};
    // The curve is 505 ms from the counts, far outside the halo of 10, so all 100 are rejected.
    // The small addend in the divisor keeps the result just under 100 percent.
    EXPECT_DOUBLE_EQ(late->halo_rejection(10), 100.0 * 100 / (100 + 0.0001));
    late->m_predicted.pop_back();
    EXPECT_EQ(late->halo_rejection(10), 0.0);
    // Puts the third point back. Without it this cell would count as having no curve and reject 0,
    // and the share below would not be 50.
    late->m_predicted.push_back({10000, -500});

    PVO_Gridded_Collection c = memoryCollection(500, {inside, late});
    // Both cells hold 100 counts and one loses all of them, so the share is half; the tolerance
    // leaves room for the small addend.
    EXPECT_NEAR(c.halo_share(10), 50.0, 1e-4);
    MoveoutTrendData trend;
    ASSERT_TRUE(c.pick_kill_trend(trend));
    ASSERT_EQ(trend.m_list.size(), 2u);
    // A location lies at index times spacing: 1 * 500.
    EXPECT_EQ(trend.m_list[1]->m_x, 500);
    // The trend keeps pairs of positive offset only.
    EXPECT_EQ(trend.m_list[0]->m_picks, (std::vector<std::pair<double, double>>{{5000, 5}, {10000, 5}}));
}

TEST(PVO_Gridded_Collection, PickKillTrendWithoutPairsIsRefused)
{
    // Curves only at offset 0: every location stays without pairs.
    auto flat = memoryCell({0, 0}, 0.0, 1.0);
    // Three points are enough for a curve, so the refusal comes from the offsets and not from a
    // curve that is too short.
    flat->m_predicted = {{0, 5}, {0, 6}, {0, 7}};
    PVO_Gridded_Collection c = memoryCollection(500, {flat});
    MoveoutTrendData trend;
    EXPECT_FALSE(c.pick_kill_trend(trend));
}

TEST(PVO_Gridded_Collection, PredictedTimeMapSamples)
{
    // Two cells 1000 apart predicting 100 and 300 ms at every offset.
    auto a = memoryCell({0, 0}, 0.0, 1.0);
    a->m_predicted = {{1000, 100}, {2000, 100}, {3000, 100}};
    auto b = memoryCell({1, 0}, 0.0, 1.0);
    b->m_predicted = {{1000, 300}, {2000, 300}, {3000, 300}};
    auto none = memoryCell({2, 0}, 0.0, 1.0);
    none->m_predicted = {{1000, 900}, {2000, 900}};  // no curve: takes no part
    PVO_Gridded_Collection c = memoryCollection(1000, {a, b, none});
    ModelGrid grid;
    // Nine by three nodes, 250 apart, starting at the origin: node (4, 2) is the position (1000,
    // 500).
    grid.setup(0.0, 0.0, 250.0, 0.0, 9, 3);
    Interpolator_EmptyGrid map(9, 3, true);
    // The result is the number of cells used. The third has two points, so it is left out; its 900
    // ms would otherwise pull the map up near (2000, 0).
    EXPECT_EQ(c.predicted_time_samples(grid, 2000, 2, map), 2);
    const std::shared_ptr<Array_Float_2D> filled = map.compute(2, true);
    // q = 250: at (0, 0) the weights are 1 and 1/17, at (250, 0) 1/2 and 1/10.
    EXPECT_NEAR(filled->get(0, 0), (100.0 + 300.0 / 17) / (1 + 1.0 / 17), 1e-3);
    EXPECT_NEAR(filled->get(2, 0), (100.0 * 0.2 + 300.0 * 0.2) / 0.4, 1e-3);  // (500, 0): halfway
    // (1000, 500): 1/21 for the first, 1/5 for the second.
    EXPECT_NEAR(filled->get(4, 2), (100.0 / 21 + 300.0 * 0.2) / (0.2 + 1.0 / 21), 1e-3);

    PVO_Gridded_Collection bad = memoryCollection(0, {a, b});
    // A separate interpolator, so samples from the first call cannot mix with the refused one,
    // which must return 0.
    Interpolator_EmptyGrid untouched(9, 3, true);
    EXPECT_EQ(bad.predicted_time_samples(grid, 2000, 2, untouched), 0);
}
