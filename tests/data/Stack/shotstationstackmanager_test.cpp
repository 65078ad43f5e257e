#include "data/Stack/shotstationstackmanager.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Geometry tables of `n` records with IDs 100, 101, ... and, for shots, a
// "Polarity" column of -1 on record 101.
std::shared_ptr<Table> geometry(const char* name, int32_t n, bool polarity)
{
    auto t = std::make_shared<Table>(name, n);
    const int32_t c = t->column_add(t->id_column_name(), ColumnType::Int64);
    for (int32_t r = 0; r < n; ++r) t->column_at(c)->setInt64(static_cast<uint64_t>(r), 100 + r);
    if (polarity) {
        const int32_t p = t->column_add("Polarity", ColumnType::Double);
        for (int32_t r = 0; r < n; ++r) t->column_at(p)->setDouble(static_cast<uint64_t>(r), r == 1 ? -1.0 : 1.0);
    }
    t->prepMapID();
    return t;
}

struct TraceSpec {
    int64_t shot, station;
    int32_t branch;
    bool killed;
    float amplitude;  // at sample `at`
    int32_t at;
};

// One trace per spec: 20 samples of 4 ms from time 0, a spike.
std::shared_ptr<Gather> gatherOf(const std::vector<TraceSpec>& specs)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 20);
    const int32_t hShot = g->headerIndexAdd(Hdr::Shot, "ShotID", ColumnType::Int64);
    const int32_t hStation = g->headerIndexAdd(Hdr::Station, "StationID", ColumnType::Int64);
    const int32_t hBranch = g->headerIndexAdd(Hdr::Trace, Hdr::Branch, ColumnType::Double);
    const int32_t hKilled = g->headerIndexAdd(Hdr::Station, "Killed", ColumnType::Int32);
    for (size_t i = 0; i < specs.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeaderInt64(hShot, specs[i].shot);
        t->setHeaderInt64(hStation, specs[i].station);
        t->setHeader(hBranch, specs[i].branch);
        t->setHeader(hKilled, specs[i].killed ? 1 : 0);
        std::vector<float> s(20, 0.0f);
        s[static_cast<size_t>(specs[i].at)] = specs[i].amplitude;
        t->setSamples(20, s.data(), true);
    }
    return g;
}

int64_t foldOf(const std::shared_ptr<Table>& t, int64_t row)
{
    return t->column_at(t->column_index("StackFold", -1))->getInt64(static_cast<uint64_t>(row));
}

class ShotStationStore : public testing::Test {
protected:
    std::shared_ptr<ShotStationStackManagerV2> build(const std::string& parent, int32_t branches = 2)
    {
        return std::make_shared<ShotStationStackManagerV2>(branches, m_shots, m_stations, VelmoraAppData::root_path_of(parent), "S", 0.0f, 76.0f,
                                                           4.0f);
    }
    QTemporaryDir m_dir;
    std::shared_ptr<Table> m_shots = geometry("Shot", 3, true);
    std::shared_ptr<Table> m_stations = geometry("Station", 4, false);
};

TEST_F(ShotStationStore, BuildsTablesAndSampleCount)
{
    const struct {
        float maxTime;
        int32_t count;
    } cases[] = {{1000.0f, 251}, {1001.0f, 251}, {1002.0f, 252}};
    for (const auto& c : cases)
        EXPECT_EQ(ShotStationStackManagerV2(1, m_shots, m_stations, RootPath(), "S", 0.0f, c.maxTime, 4.0f).sample_count(),
                  c.count);
    auto s = build("");
    EXPECT_FALSE(s->folder().valid());
    EXPECT_FALSE(s->valid());
    auto shots = s->shot_table(2);
    ASSERT_TRUE(shots);
    EXPECT_EQ(shots->row_count(), 3);
    const int32_t pol = shots->column_index("Polarity_Stack", -1);
    ASSERT_GE(pol, 0);
    EXPECT_EQ(shots->column_at(pol)->getDouble(1), -1.0);
    EXPECT_LT(shots->column_index("Polarity", -1), 0);
    auto stations = s->station_table(1);
    EXPECT_EQ(stations->column_at(stations->column_index("Polarity_Stack", -1))->getDouble(0), 0.0);
    VELMORA_SETUP(s->save());
    EXPECT_FALSE(s->folder().valid());
}

TEST_F(ShotStationStore, StacksCountsAndMergesChildren)
{
    auto child1 = build("");
    auto child2 = build("");
    child1->stack_gather(gatherOf({{100, 100, 1, false, 1.0f, 5},
                                   {100, 101, 1, true, 1.0f, 5},     // killed station
                                   {100, 102, 2, false, 1.0f, 5},    // other branch
                                   {999, 102, 1, false, 1.0f, 5}}),  // unknown shot
                         1);
    EXPECT_EQ(child1->m_tracesSeen, 4);
    EXPECT_EQ(child1->m_killedTraces, 1);
    EXPECT_EQ(child1->m_tracesStacked, 1);
    EXPECT_EQ(child1->m_gathersStacked, 1);
    // No Branch header: nothing counted.
    auto bare = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 20);
    bare->getTrace(0, true);
    child1->stack_gather(bare, 1);
    EXPECT_EQ(child1->m_tracesSeen, 4);

    child2->stack_gather(gatherOf({{100, 103, 1, false, 2.0f, 5}, {102, 103, 1, false, 3.0f, 7}}), 1);
    auto parent = build("");
    parent->merge_childStack(1, child1);
    parent->merge_childStack(1, child2);
    EXPECT_EQ(foldOf(parent->shot_table(1), 0), 2);  // one trace from each child
    EXPECT_EQ(foldOf(parent->station_table(1), 3), 2);
    EXPECT_EQ(foldOf(parent->shot_table(2), 0), 0);
    auto shots = parent->shot_stacks(1);
    EXPECT_FLOAT_EQ(shots->m_data[0][5], 3.0f);  // 1 + 2: the sum, not the mean
    EXPECT_FLOAT_EQ(parent->station_stacks(1)->m_data[3][7], 3.0f);
    EXPECT_FLOAT_EQ(shots->m_data[1][5], 0.0f);

    // A child over more shots: rows whose ID this store lacks are skipped,
    // one report for the call.
    auto wider = std::make_shared<ShotStationStackManagerV2>(1, geometry("Shot", 5, false), m_stations, RootPath(), "S",
                                                             0.0f, 76.0f, 4.0f);
    wider->stack_gather(gatherOf({{104, 100, 1, false, 1.0f, 5}, {103, 100, 1, false, 1.0f, 5}}), 1);
    Reports reports;
    parent->merge_childStack(1, wider);
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("2 rows"));
    EXPECT_EQ(foldOf(parent->station_table(1), 0), 3);  // the station rows still merge
}

TEST_F(ShotStationStore, SavesAndOpensAndRefusesMisfits)
{
    auto s = build(m_dir.path().toStdString());
    s->stack_gather(gatherOf({{101, 102, 2, false, 4.0f, 3}}), 2);
    VELMORA_SETUP(s->save());
    const std::string folder = m_dir.path().toStdString() + "/S";
    auto merge = std::shared_ptr<Program_Merge>();
    {
        ShotStationStackManagerV2 opened(VelmoraAppData::root_path_of(folder), merge);
        ASSERT_TRUE(opened.valid());
        EXPECT_EQ(opened.branch_count(), 2);
        EXPECT_EQ(opened.sample_count(), 20);
        ASSERT_TRUE(opened.shot_stacks(2));
        EXPECT_FLOAT_EQ(opened.shot_stacks(2)->m_data[1][3], 4.0f);
        EXPECT_EQ(foldOf(opened.station_table(2), 2), 1);
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Another sample count than the arrays hold: no stacks, one report.
    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/description"));
    d->value_set("SampleCount", "21");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    {
        Reports reports;
        ShotStationStackManagerV2 opened(VelmoraAppData::root_path_of(folder), merge);
        EXPECT_TRUE(opened.valid());
        EXPECT_FALSE(opened.shot_stacks(1));
        EXPECT_FALSE(opened.station_stacks(2));
        EXPECT_EQ(reports.messages().size(), 2u);  // one per branch
    }
    // More branches than a model has: not opened.
    d->value_set("SampleCount", "20");
    d->value_set("BranchCount", "8");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    {
        Reports reports;
        ShotStationStackManagerV2 opened(VelmoraAppData::root_path_of(folder), merge);
        EXPECT_FALSE(opened.valid());
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    d->value_set("BranchCount", "2");
    d->value_set("Version", "999");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    ShotStationStackManagerV2 old(VelmoraAppData::root_path_of(folder), merge);
    EXPECT_FALSE(old.valid());
    EXPECT_EQ(old.branch_count(), 0);
}

TEST_F(ShotStationStore, StoredTableWithRepeatedIDsOpensWithoutThatSide)
{
    VELMORA_SETUP(build(m_dir.path().toStdString())->save());
    const std::string folder = m_dir.path().toStdString() + "/S";
    // A row count that cannot be read is a damaged table: that side opens
    // without it, as with IDs that repeat, and its files stay as they are.
    const std::string fulltable = folder + "/Branch_1/ShotTable/fulltable.bin";
    const std::string damage = "not a table record";
    {
        QFile f(QString::fromStdString(fulltable));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damage.data(), qint64(damage.size()));
    }
    {
        Reports reports;
        ShotStationStackManagerV2 opened(VelmoraAppData::root_path_of(folder), std::shared_ptr<Program_Merge>());
        ASSERT_TRUE(opened.valid());
        EXPECT_FALSE(opened.shot_table(1));
        EXPECT_FALSE(opened.shot_stacks(1));
        ASSERT_TRUE(opened.station_table(1));
        EXPECT_TRUE(opened.station_stacks(1));
        ASSERT_TRUE(opened.shot_table(2));
        EXPECT_EQ(opened.shot_table(2)->row_count(), 3);
        // The unreadable row count, once.
        EXPECT_EQ(reports.messages().size(), 1u);
        VELMORA_SETUP(opened.save());
    }
    QFile f(QString::fromStdString(fulltable));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), damage);  // left as it was
}

TEST(CrossCorrelationPicks, BestLagOfARow)
{
    std::vector<float> ref(251, 0.0f), row(251, 0.0f), zero(251, 0.0f);
    ref[100] = 1.0f;
    row[103] = 1.0f;
    double best = 0.0;
    EXPECT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), row.data(), 251, 100.0, best), 3);
    EXPECT_NEAR(best, 100.0 / 103.0, 1e-9);
    EXPECT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), zero.data(), 251, 100.0, best), 0);
    EXPECT_EQ(best, 0.0);
    // A weight below 0.1 counts as 0.1.
    EXPECT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), row.data(), 251, -5.0, best), 3);
    EXPECT_NEAR(best, 0.1 / 3.1, 1e-9);
    // Sample count below 10: no lag at all.
    EXPECT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), row.data(), 9, 100.0, best), 0);
}

TEST(CrossCorrelationPicks, BestLagIsThatOfThePlainLoop)
{
    // The lag scan written out, lag by lag and sample by sample: the same lag
    // and, to the rounding of reordered double sums, the same correlation.
    const auto plain = [](const float* p, const float* r, int32_t n, double weight, double& best) {
        best = 0.0;
        int32_t lag = 0;
        const double w = std::max(0.1, weight);
        for (int32_t L = 5 - n / 2; L <= n / 2 - 5; ++L) {
            double ep = 1e-20, er = 1e-20, s = 0.0;
            for (int32_t l = std::max(0, -L); l < std::min(n, n - L); ++l) {
                ep += p[l] * p[l];
                er += r[l + L] * r[l + L];
                s += r[l + L] * p[l];
            }
            const double c = s / std::sqrt(er * ep) * w / (std::abs(L) + w);
            if (c > best) {
                best = c;
                lag = L;
            }
        }
        return lag;
    };
    std::mt19937 generator(9);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t n : {10, 11, 40, 251, 256}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<float> ref(static_cast<size_t>(n)), row(static_cast<size_t>(n));
            const int shift = trial % 7 - 3;
            for (int32_t l = 0; l < n; ++l) ref[static_cast<size_t>(l)] = value(generator);
            for (int32_t l = 0; l < n; ++l) {
                const int32_t from = l - shift;
                row[static_cast<size_t>(l)] = 0.6f * value(generator) +
                                              (from >= 0 && from < n ? ref[static_cast<size_t>(from)] : 0.0f);
            }
            double ours = 0.0, theirs = 0.0;
            const double weight = trial % 2 ? 100.0 : 2.0;
            ASSERT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), row.data(), n, weight, ours),
                      plain(ref.data(), row.data(), n, weight, theirs))
                << n << " trial " << trial;
            EXPECT_NEAR(ours, theirs, 1e-12 * std::fabs(theirs)) << n << " trial " << trial;
        }
    }
}

TEST(CrossCorrelationPicks, BestCorrelationKeepsItsSummationOrder)
{
    // Picks stored before must come out again bit for bit: each lag's float
    // products go into eight running double sums (product m of the overlap
    // into sum m % 8) up to the last whole group of four, the sums are folded
    // pairwise and the rest added one by one. Every overlap length modulo 8
    // and lags on both sides of the blocks of four lags are covered.
    const auto ordered = [](const float* p, const float* r, int32_t n, double weight, double& best) {
        best = 0.0;
        int32_t lag = 0;
        const double w = std::max(0.1, weight);
        for (int32_t L = 5 - n / 2; L <= n / 2 - 5; ++L) {
            const int32_t lo = std::max(0, -L), len = n - std::abs(L), whole = len / 4 * 4;
            double acc[8] = {}, ep = 0.0, er = 0.0;
            for (int32_t l = 0; l < lo; ++l) ep += p[l] * p[l];
            for (int32_t l = 0; l < lo + L; ++l) er += r[l] * r[l];
            double epAll = ep, erAll = er;
            for (int32_t l = lo; l < lo + len; ++l) epAll += p[l] * p[l];
            for (int32_t l = lo + L; l < lo + len + L; ++l) erAll += r[l] * r[l];
            for (int32_t m = 0; m < whole; ++m) acc[m % 8] += r[lo + m + L] * p[lo + m];
            double s = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
            for (int32_t m = whole; m < len; ++m) s += r[lo + m + L] * p[lo + m];
            const double energy = (1e-20 + (erAll - er)) * (1e-20 + (epAll - ep));
            const double c = s / std::sqrt(energy) * w / (std::abs(L) + w);
            if (c > best) {
                best = c;
                lag = L;
            }
        }
        return lag;
    };
    // Samples spread over many binary orders so that the double sums round
    // (sums of float products of like size are exact in any order).
    std::mt19937 generator(17);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int32_t n = 10; n <= 80; ++n) {
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<float> ref(static_cast<size_t>(n)), row(static_cast<size_t>(n));
            for (auto& v : ref) v = std::ldexp(value(generator), exponent(generator));
            for (auto& v : row) v = std::ldexp(value(generator), exponent(generator));
            double ours = 0.0, theirs = 0.0;
            const double weight = trial % 2 ? 100.0 : 0.5;
            ASSERT_EQ(ShotStationStackManagerV2::best_lag(ref.data(), row.data(), n, weight, ours),
                      ordered(ref.data(), row.data(), n, weight, theirs))
                << n << " trial " << trial;
            ASSERT_EQ(ours, theirs) << n << " trial " << trial;
        }
    }
}

TEST(CrossCorrelationPicks, WritesShiftsInMs)
{
    auto shots = geometry("Shot", 2, false);
    auto stations = geometry("Station", 1, false);
    ShotStationStackManagerV2 s(1, shots, stations, RootPath(), "S", 0.0f, 1000.0f, 4.0f);
    auto a = s.shot_stacks(1);
    // Row 0 the reference shape, row 1 three samples later: their sum peaks
    // at both, and row 1 matches best 3 samples late.
    a->m_data[0][100] = 10.0f;
    a->m_data[1][103] = 1.0f;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.computeCrossCorrelationPicks(1, 100.0, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ShotStationStackManagerV2::computeCrossCorrelationPicks 1"), std::string::npos);
    auto t = s.shot_table(1);
    const int32_t c = t->column_index("Pick_CrossCorr", -1);
    EXPECT_FLOAT_EQ(t->column_at(c)->getFloat(0), 0.0f);
    EXPECT_FLOAT_EQ(t->column_at(c)->getFloat(1), 12.0f);
    // The reference stays the one of the first call.
    a->m_data[1][103] = 0.0f;
    a->m_data[1][90] = 1.0f;
    a->m_data[0][100] = 0.0f;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.computeCrossCorrelationPicks(1, 100.0, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(t->column_at(c)->getFloat(1), -40.0f);
}

}  // namespace
}  // namespace Tarnwick::Test

namespace Tarnwick::Test {
namespace {

// Five shots along Easting 0, 100, ..., 400 at Northing 0 and 50 (alternating),
// in groups "LineNumber" 1, 1, 2, 2, 2.
class ShotStationGathers : public testing::Test {
protected:
    void SetUp() override
    {
        m_shots = geometry("Shot", 5, false);
        const int32_t e = m_shots->column_add("Easting", ColumnType::Double);
        const int32_t n = m_shots->column_add("Northing", ColumnType::Double);
        const int32_t l = m_shots->column_add("LineNumber", ColumnType::Int64);
        for (int32_t r = 0; r < 5; ++r) {
            const auto u = static_cast<uint64_t>(r);
            m_shots->column_at(e)->setDouble(u, 100.0 * r);
            m_shots->column_at(n)->setDouble(u, r % 2 ? 50.0 : 0.0);
            m_shots->column_at(l)->setInt64(u, r < 2 ? 1 : 2);
        }
        m_store = std::make_shared<ShotStationStackManagerV2>(1, m_shots, geometry("Station", 2, false), RootPath(), "S",
                                                              0.0f, 36.0f, 4.0f);
        for (int32_t r = 0; r < 5; ++r) m_store->shot_stacks(1)->m_data[r][2] = static_cast<float>(r + 1);
    }
    static std::vector<int64_t> ids(const std::shared_ptr<Gather>& g)
    {
        std::vector<int64_t> out;
        const int32_t h = g->headerIndex("Shot", "ShotID");
        for (int32_t i = 0; i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeaderInt64(h));
        return out;
    }
    std::shared_ptr<Table> m_shots;
    std::shared_ptr<ShotStationStackManagerV2> m_store;
};

TEST_F(ShotStationGathers, GroupLineAndSortForms)
{
    auto g = m_store->gather_shot_group(1, "LineNumber", "Easting", 2);
    EXPECT_EQ(ids(g), (std::vector<int64_t>{102, 103, 104}));
    EXPECT_FLOAT_EQ(g->getTrace(0, false)->getSamples()->m_data[2], 3.0f);
    EXPECT_GE(g->headerIndex("Shot", "StackFold"), 0);  // branch columns as headers
    EXPECT_EQ(m_store->gather_shot_group(1, "LineNumber", "Easting", 7)->traceCount(), 0);
    // Rows against the key's order are sorted; keys that are not numbers
    // come last.
    const int32_t down = m_shots->column_add("Down", ColumnType::Double);
    for (int64_t r = 0; r < m_shots->row_count(); ++r)
        m_shots->column_at(down)->setDouble(static_cast<uint64_t>(r), r == 3 ? std::nan("") : -r);
    EXPECT_EQ(ids(m_store->gather_shot_group(1, "LineNumber", "Down", 2)), (std::vector<int64_t>{104, 102, 103}));

    // A line from (100, 0) to (300, 0): the rows at Northing 0 within 10 m,
    // the end points beyond the segment too.
    auto line = std::make_shared<Line>(100.0, 0.0, 300.0, 0.0);
    g = m_store->gather_shot_line(1, line, 10.0);
    EXPECT_EQ(ids(g), (std::vector<int64_t>{100, 102, 104}));
    const int32_t hPos = g->headerIndex("Shot", "Position");
    EXPECT_DOUBLE_EQ(g->getTrace(0, false)->getHeader(hPos), -500.0);
    EXPECT_DOUBLE_EQ(g->getTrace(2, false)->getHeader(hPos), 1500.0);
    EXPECT_EQ(m_store->gather_shot_line(1, line, 0.0)->traceCount(), 0);

    auto order = m_store->shot_order("Northing", "Easting");
    EXPECT_EQ(ids(m_store->gather_shot_sort(1, order, -5, 7)), (std::vector<int64_t>{100, 102}));
    EXPECT_EQ(ids(m_store->gather_shot_sort(1, order, 3, 10)), (std::vector<int64_t>{101, 103}));
}

// A group gather made in the traces of an earlier one (of more or fewer
// traces, with picks, flags and grown header rows of its own) is the gather
// made afresh, byte for byte; the earlier gather is left without traces.
TEST_F(ShotStationGathers, GroupGatherInEarlierTracesEqualsAFreshOne)
{
    const auto record = [](const std::shared_ptr<Gather>& g) {
        auto b = std::make_shared<Buffer>(64);
        g->toBuffer(b);
        return std::string(reinterpret_cast<const char*>(b->data()), size_t(b->position()));
    };
    for (const auto& [earlier, group] : std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 1}, {2, 2}}) {
        SCOPED_TRACE(std::to_string(earlier) + " then " + std::to_string(group));
        auto spares = m_store->gather_shot_group(1, "LineNumber", "Easting", earlier);
        for (int32_t i = 0; i < spares->traceCount(); ++i) {
            auto t = spares->getTrace(i, false);
            t->setFlag("Killed", true);
            t->setHeader(300, 1.0);
            t->getSamples()->m_data[0] = 55.0f;
            t->m_polarity = -1;
        }
        const std::string fresh = record(m_store->gather_shot_group(1, "LineNumber", "Easting", group));
        EXPECT_EQ(record(m_store->gather_shot_group(1, "LineNumber", "Easting", group, spares.get())), fresh);
        EXPECT_EQ(spares->traceCount(), 0);
        EXPECT_TRUE(spares->m_traceList.empty());
    }
}

// The update through the kept merged view gives what a view made afresh
// gives, also after a branch column is added, a geometry ID changes and a
// geometry column is written.
TEST_F(ShotStationGathers, KeptViewUpdatesAsAFreshView)
{
    const auto record = [](const std::shared_ptr<Gather>& g) {
        auto b = std::make_shared<Buffer>(64);
        g->toBuffer(b);
        return std::string(reinterpret_cast<const char*>(b->data()), size_t(b->position()));
    };
    const auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        auto kept = m_store->gather_shot_group(1, "LineNumber", "Easting", 2);
        auto fresh = m_store->gather_shot_group(1, "LineNumber", "Easting", 2);
        testing::internal::CaptureStdout();
        m_store->update_gather_merged(kept, 1, true);
        m_store->shot_table_merged(1)->updateGather(fresh, false, false, false);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(record(kept), record(fresh));
        return kept;
    };
    compare("first");
    compare("again");
    const int32_t added = m_store->shot_table(1)->column_add("Extra", ColumnType::Double);
    for (uint64_t r = 0; r < 5; ++r) m_store->shot_table(1)->column_at(added)->setDouble(r, 7.5 + r);
    EXPECT_DOUBLE_EQ(compare("branch column added")->getTrace(0, false)->getHeader(
                         m_store->gather_shot_group(1, "LineNumber", "Easting", 2)->headerIndexAdd("Shot", "Extra", 6)),
                     9.5);
    m_shots->column_at(m_shots->column_index("ShotID", -1))->setInt32(3, 900);
    compare("geometry ID changed");
    m_shots->column_at(m_shots->column_index("Easting", -1))->setDouble(4, -1.0);
    compare("geometry column written");
}

// A branch row whose ID differs from its geometry row still gives its trace,
// with the branch's ID; one report per gather.
TEST_F(ShotStationGathers, BadIdsAreReportedOncePerGather)
{
    auto t = m_store->shot_table(1);
    const int32_t c = t->column_index("ShotID", -1);
    t->column_at(c)->setInt64(2, 902);
    t->column_at(c)->setInt64(3, 903);
    Reports reports;
    auto g = m_store->gather_shot_group(1, "LineNumber", "Easting", 2);
    EXPECT_EQ(ids(g), (std::vector<int64_t>{902, 903, 104}));
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("bad id: 2"));
}

TEST_F(ShotStationGathers, PicksWrittenBackWithinLimits)
{
    auto g = m_store->gather_shot_group(1, "LineNumber", "Easting", 1);
    const int32_t h = g->headerIndexAdd("Shot", "Pick_Stack", ColumnType::Double);
    g->getTrace(0, false)->setHeader(h, 850.0);
    g->getTrace(1, false)->setHeader(h, -800.0);
    m_store->picks_to_shot_table(1, g, "Pick_Stack");
    auto t = m_store->shot_table(1);
    const int32_t c = t->column_index("Pick_Stack", -1);
    EXPECT_EQ(t->column_at(c)->getDouble(0), 0.0);
    EXPECT_EQ(g->getTrace(0, false)->getHeader(h), 0.0);
    EXPECT_EQ(t->column_at(c)->getDouble(1), -800.0);
}

// The pickers run on the named branch and write into its tables, not the
// geometry's; stations without stacks (no peak) are stored as 0.
TEST_F(ShotStationGathers, PickersFillTheBranchTables)
{
    const auto picks = [&](const char* column) {
        std::vector<double> out;
        auto t = m_store->shot_table(1);
        const int32_t c = t->column_index(column, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) out.push_back(c < 0 ? -1.0 : t->column_at(c)->getDouble(r));
        return out;
    };
    const std::vector<double> spikes(5, 8.0);
    testing::internal::CaptureStdout();
    // Runs of 2 over 5 shots: three sort gathers, the last of one shot.
    m_store->computeThresholdPicks_group_by_count(1, 0.5, 0, "Easting", "Northing", 2, nullptr);
    m_store->computeNearestTimePicks_group_by_column(1, 20.0, 0, "LineNumber", "Easting", nullptr);
    m_store->computeOnsetPicks_group_by_count(1, 0.5, "Easting", "Northing", 2, nullptr);
    m_store->computeThresholdPicks_group_by_count(3, 0.5, 0, "Easting", "Northing", 2, nullptr);  // no branch 3
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picks("Pick_Threshhold"), spikes);
    EXPECT_EQ(picks("Pick_NearestTime"), spikes);
    for (double onset : picks("Pick_AmplitudeOnset")) {
        EXPECT_GT(onset, 4.0);
        EXPECT_LE(onset, 8.0);
    }
    EXPECT_NE(out.find("ShotStationStackManagerV2::computeNearestTimePicks_group_by_column"), std::string::npos);
    EXPECT_LT(m_shots->column_index("Pick_Threshhold", -1), 0);
    auto st = m_store->station_table(1);
    EXPECT_EQ(st->column_at(st->column_index("Pick_Threshhold", -1))->getDouble(1), 0.0);
}

// The repairs place the rows by the geometry's Easting and Northing, change
// the branch table's picks and save that column; the working column stays
// in the views.
TEST_F(ShotStationGathers, RepairsChangeAndSaveTheBranchPicks)
{
    QTemporaryDir dir;
    auto stations = geometry("Station", 2, false);
    auto store = std::make_shared<ShotStationStackManagerV2>(1, m_shots, stations, VelmoraAppData::root_path_of(dir.path().toStdString()), "S",
                                                             0.0f, 36.0f, 4.0f);
    VELMORA_SETUP(store->save());
    auto t = store->shot_table(1);
    const int32_t c = t->column_index("Pick_Stack", -1);
    const double before[] = {10.0, 10.0, 90.0, 10.0, 10.0};
    for (int64_t r = 0; r < 5; ++r) t->column_at(c)->setDouble(r, before[r]);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(store->modPicks_Clip(1, 100.0, true, true, "Pick_Stack", -50.0, 50.0));
    EXPECT_TRUE(store->modPicks_Clip(4, 100.0, true, true, "Pick_Stack", -50.0, 50.0));  // no branch 4
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(t->column_at(c)->getDouble(2), 10.0, 1e-4);
    EXPECT_EQ(t->column_at(c)->getDouble(0), 10.0);
    EXPECT_LT(t->column_index("Use", -1), 0);
    EXPECT_LT(m_shots->column_index("Use", -1), 0);
    auto saved = TableFileManager(VelmoraAppData::root_path_of(dir.path().toStdString() + "/S/Branch_1/ShotTable"), "Shot").table_load();
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->column_at(saved->column_index("Pick_Stack", -1))->getDouble(2), 10.0, 1e-4);

    // Interpolation weighs by the branch's "StackFold": with every fold 0
    // fewer than two rows count and nothing changes.
    t->column_at(c)->setDouble(2, 90.0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(store->modPicks_Interpolate(1, 100.0, true, true, "Pick_Stack", 1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(t->column_at(c)->getDouble(2), 90.0);
}

}  // namespace
}  // namespace Tarnwick::Test
