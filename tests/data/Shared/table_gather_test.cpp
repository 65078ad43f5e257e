#include "data/Shared/table.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/gatherheaderupdate.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// A shot table of IDs 5 and 7 with geometry, a non-geometry double column,
// an int64 column, a text column and a "Killed" and "Polarity" column.
std::shared_ptr<Table> shotTable()
{
    auto t = std::make_shared<Table>("Shot", 0);
    const int32_t id = t->column_add("ShotID", 1);
    const int32_t east = t->column_add("Easting", 6);
    const int32_t statics = t->column_add("Static", 4);
    const int32_t big = t->column_add("Big", 3);
    const int32_t note = t->column_add("Note", 7);
    const std::vector<std::tuple<int32_t, double, float, int64_t, const char*>> rows = {
        {5, 1000.5, 1.25f, 5000000000LL, "2.5"}, {7, 2000.5, -3.5f, -7LL, "x"}};
    for (const auto& [i, e, s, b, n] : rows) {
        const auto r = static_cast<uint64_t>(t->addRow());
        t->putInt32(r, id, i);
        t->putDouble(r, east, e);
        t->putFloat(r, statics, s);
        t->putInt64(r, big, b);
        t->putString(r, note, n);
    }
    return t;
}

std::shared_ptr<Gather> gatherOfShots(const std::vector<int32_t>& ids)
{
    auto g = std::make_shared<Gather>();
    const int32_t h = g->headerIndexAdd("Shot", "ShotID", 1);
    const int32_t east = g->headerIndexAdd("Shot", "Easting", 6);
    for (size_t i = 0; i < ids.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeaderInt(h, ids[i]);
        t->setHeader(east, -1);
    }
    return g;
}

double header(const std::shared_ptr<Gather>& g, int32_t i, const char* column)
{
    return g->getTrace(i, false)->getHeader(g->headerIndex("Shot", column));
}

}  // namespace

TEST(TableGather, UpdateGatherMatchesByID)
{
    auto table = shotTable();
    auto g = gatherOfShots({5, 7, 99});
    testing::internal::CaptureStdout();
    table->updateGather(g, false, false, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Table::updateGather ERROR trace->TempTableRow Shot 99\n");

    EXPECT_EQ(header(g, 0, "Static"), 1.25);
    EXPECT_EQ(header(g, 1, "Static"), -3.5);
    EXPECT_EQ(header(g, 0, "Big"), 5000000000.0);
    EXPECT_EQ(header(g, 0, "Note"), 2.5);
    EXPECT_EQ(g->m_dictionary->m_entries[static_cast<size_t>(g->headerIndex("Shot", "Big"))]->m_valueType, 3);
    EXPECT_EQ(g->m_dictionary->m_entries[static_cast<size_t>(g->headerIndex("Shot", "Note"))]->m_valueType, 6);
    EXPECT_EQ(header(g, 0, "Easting"), -1.0);  // geometry left alone
    EXPECT_EQ(g->getTrace(0, false)->m_tempTableRow, 0);
    EXPECT_EQ(g->getTrace(1, false)->m_tempTableRow, 1);
    EXPECT_EQ(g->getTrace(2, false)->m_tempTableRow, -9999);
    EXPECT_EQ(header(g, 2, "Static"), 0.0);  // never written

    table->updateGather(g, true, false, false);
    EXPECT_EQ(header(g, 1, "Easting"), 2000.5);
    EXPECT_EQ(header(g, 2, "Easting"), -1.0);
}

// The gather updates look rows up by ID in tables that may come from files:
// repeated IDs there are reported once for all three updates, and no header
// is written.
TEST(TableGather, RepeatedIDsAreReportedOnceAndWriteNothing)
{
    auto table = shotTable();
    table->putInt32(1, table->column_index("ShotID", -1), 5);
    auto g = gatherOfShots({5, 7});
    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    table->updateGather(g, true, false, false);
    table->gather_update_killed(g);
    table->gather_update_polarity(g);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"Repeated IDs in Shot: 2 rows hold 1 distinct IDs; no row is looked up by ID"});
    EXPECT_EQ(header(g, 0, "Easting"), -1.0);
    EXPECT_EQ(g->getTrace(0, false)->m_tempTableRow, -9999);
    EXPECT_EQ(header(g, 1, "Static"), 0.0);  // never written
}

TEST(TableGather, UpdateGatherWithoutIDs)
{
    auto table = shotTable();
    auto g = std::make_shared<Gather>();
    g->getTrace(0, true);
    testing::internal::CaptureStdout();
    table->updateGather(g, true, true, false);
    table->updateGather(nullptr, true, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Table::updateGather no gather colNameID ShotID\n");
    EXPECT_EQ(g->m_dictionary->size(), 0);
}

TEST(TableGather, KillsAndPolaritiesSkipUnknownIDs)
{
    auto table = shotTable();
    auto g = gatherOfShots({5, 99, 7});
    table->gather_update_killed(g);
    EXPECT_TRUE(table->column_exists("Killed"));
    EXPECT_EQ(header(g, 0, "Killed"), 0.0);
    EXPECT_EQ(header(g, 2, "Killed"), 0.0);

    table->putInt32(1, table->column_index("Killed", -1), 3);
    const int32_t pol = table->column_add("Polarity", 1);
    table->putInt32(0, pol, 1);
    table->putInt32(1, pol, -1);
    const int32_t killed = g->headerIndex("Shot", "Killed");
    g->getTrace(1, false)->setHeader(killed, 42);
    table->gather_update_killed(g);
    table->gather_update_polarity(g);
    EXPECT_EQ(header(g, 1, "Killed"), 42.0);  // unknown ID: left alone
    EXPECT_EQ(header(g, 2, "Killed"), 1.0);
    EXPECT_EQ(header(g, 0, "Polarity"), 1.0);
    EXPECT_EQ(header(g, 2, "Polarity"), -1.0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(g->getTrace(i, false)->m_tempTableRow, -9999);
}

// A gather of thousands of traces is shared out over the worker pool: each
// trace ends with what the same updates give it in a gather of its own,
// taken one after another, also when the ID map is stale and the first
// unknown ID rebuilds it part way through the gather.
TEST(TableGather, LargeGathersTakeWhatSingleTracesTake)
{
    const auto makeTable = [] {
        auto t = std::make_shared<Table>("Shot", 0);
        const int32_t id = t->column_add("ShotID", 1);
        const int32_t value = t->column_add("Static", 6);
        const int32_t killed = t->column_add("Killed", 1);
        const int32_t polarity = t->column_add("Polarity", 1);
        for (int32_t r = 0; r < 3000; ++r) {
            t->addRow();
            t->putInt32(static_cast<uint64_t>(r), id, 10 + 2 * r);
            t->putDouble(static_cast<uint64_t>(r), value, r * 0.25);
            t->putInt32(static_cast<uint64_t>(r), killed, r % 7 == 0 ? 3 : 0);
            t->putInt32(static_cast<uint64_t>(r), polarity, r % 5 == 0 ? -1 : 1);
        }
        t->prepMapIDForLookup();
        // The map now misses the IDs of the first rows, then gains them back
        // when the first of them is looked up.
        for (int32_t r = 0; r < 100; ++r) t->putInt32(static_cast<uint64_t>(r), id, 100000 + r);
        return t;
    };
    // The first 1500 IDs are all in the stale map (some only there); then
    // come IDs only the rebuilt map holds, and IDs of no row.
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < 5000; ++k)
        ids.push_back(k < 1500 ? 10 + 2 * ((k * 7919) % 3000) : k % 11 == 0 ? 100000 + k % 100 : 10 + 2 * ((k * 7919) % 3100));
    const auto update = [](Table& t, const std::vector<std::shared_ptr<Gather>>& gathers) {
        testing::internal::CaptureStdout();
        // The kills first: the table update writes the table's IDs over the
        // gather's.
        for (const auto& g : gathers) t.gather_update_killed(g);
        for (const auto& g : gathers) t.gather_update_polarity(g);
        for (const auto& g : gathers) t.updateGather(g, false, false, false);
        testing::internal::GetCapturedStdout();
    };
    auto whole = gatherOfShots(ids);
    update(*makeTable(), {whole});
    std::vector<std::shared_ptr<Gather>> singles;
    for (const int32_t id : ids) singles.push_back(gatherOfShots({id}));
    update(*makeTable(), singles);
    for (size_t k = 0; k < ids.size(); ++k) {
        for (const char* column : {"Static", "Killed", "Polarity"})
            ASSERT_EQ(header(whole, static_cast<int32_t>(k), column), header(singles[k], 0, column)) << k << " " << column;
        ASSERT_EQ(whole->getTrace(static_cast<int32_t>(k), false)->m_tempTableRow,
                  singles[k]->getTrace(0, false)->m_tempTableRow)
            << k;
    }
}

TEST(TableGather, ShotTableOfAGatherComesBack)
{
    auto g = gatherOfShots({5, 7, 5});
    const int32_t elevation = g->headerIndexAdd("Shot", "Elevation", 6);
    const int32_t line = g->headerIndexAdd("Shot", "LineNumber", 3);
    for (int32_t i = 0; i < 3; ++i) {
        g->getTrace(i, false)->setHeader(elevation, 300.25 + i);
        g->getTrace(i, false)->setHeaderInt64(line, 1000 + i);
    }
    auto table = g->header_id_table("Shot");
    ASSERT_EQ(table->row_count(), 2);

    auto fresh = gatherOfShots({7, 5});
    table->updateGather(fresh, true, false, false);
    EXPECT_EQ(header(fresh, 0, "Elevation"), 301.25);
    EXPECT_EQ(header(fresh, 1, "Elevation"), 300.25);
    EXPECT_EQ(header(fresh, 0, "LineNumber"), 1001.0);
    EXPECT_EQ(header(fresh, 1, "Easting"), -1.0);
}

// The one-pass updates against the separate calls they stand for, byte for
// byte: two tables of one name (the second's column wins), a column shorter
// than its table (its rows wait for the calling thread), kills and
// polarities from a table whose stale ID map the update rebuilds, unknown
// IDs, and the polarity and the kill flags applied in the kill and polarity
// pass.
TEST(TableGather, OnePassUpdatesGiveWhatSeparateCallsGive)
{
    struct Tables {
        std::shared_ptr<Table> geometry, own, merge;
    };
    const auto makeTables = [] {
        Tables t{std::make_shared<Table>("Shot", 0), std::make_shared<Table>("Shot", 0),
                 std::make_shared<Table>("Shot", 0)};
        const int32_t gid = t.geometry->column_add("ShotID", 1);
        const int32_t east = t.geometry->column_add("Easting", 6);
        const int32_t shared = t.geometry->column_add("Static", 6);
        const int32_t oid = t.own->column_add("ShotID", 1);
        const int32_t fold = t.own->column_add("StackFold", 4);
        const int32_t mine = t.own->column_add("Static", 6);
        const int32_t mid = t.merge->column_add("ShotID", 1);
        const int32_t killed = t.merge->column_add("Killed", 1);
        const int32_t polarity = t.merge->column_add("Polarity", 1);
        for (int32_t r = 0; r < 3000; ++r) {
            const auto u = static_cast<uint64_t>(r);
            for (const auto& table : {t.geometry, t.own, t.merge}) table->addRow();
            t.geometry->putInt32(u, gid, 10 + 2 * r);
            t.geometry->putDouble(u, east, 100.0 * r);
            t.geometry->putDouble(u, shared, -r);
            t.own->putInt32(u, oid, 10 + 2 * r);
            // The last rows lack their fold cells.
            if (r < 2900) t.own->putFloat(u, fold, 0.5f * r);
            t.own->putDouble(u, mine, 0.25 * r);
            t.merge->putInt32(u, mid, 10 + 2 * r);
            t.merge->putInt32(u, killed, r % 7 == 0 ? 3 : 0);
            t.merge->putInt32(u, polarity, r % 5 == 0 ? -1 : 1);
        }
        for (const auto& table : {t.geometry, t.own, t.merge}) table->prepMapIDForLookup();
        // A stale map: the first rows' IDs change after it is built.
        for (int32_t r = 0; r < 100; ++r) t.merge->putInt32(static_cast<uint64_t>(r), mid, 100000 + r);
        return t;
    };
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < 5000; ++k)
        ids.push_back(k < 1500 ? 10 + 2 * ((k * 7919) % 3000) : k % 11 == 0 ? 100000 + k % 100 : 10 + 2 * ((k * 7919) % 3100));
    const auto makeGather = [&] {
        auto g = gatherOfShots(ids);
        const std::vector<float> samples = {1.0f, -2.0f, 3.5f, 0.0f};
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            g->getTrace(i, false)->setSamples(4, samples.data(), true);
            // Some traces dead already, whatever their shot.
            if (i % 13 == 0) g->getTrace(i, false)->setFlag("DeadTrace", true);
        }
        return g;
    };
    const auto record = [](const std::shared_ptr<Gather>& g) {
        auto b = std::make_shared<Buffer>(1024);
        g->toBuffer(b);
        return std::string(reinterpret_cast<const char*>(b->data()), static_cast<size_t>(b->position()));
    };
    testing::internal::CaptureStdout();
    const Tables a = makeTables();
    auto separate = makeGather();
    a.geometry->updateGather(separate, true, false, false);
    a.own->updateGather(separate, false, false, false);
    a.merge->gather_update_killed(separate);
    a.merge->gather_update_polarity(separate);
    separate->applyPolarity();
    Tools_Gather::flag_killed_shot_traces(separate);

    const Tables b = makeTables();
    ASSERT_LT(b.own->column_at(1)->row_count(), static_cast<uint64_t>(b.own->row_count()));
    auto joined = makeGather();
    Table::updateGather(joined, {{b.geometry.get(), true}, {b.own.get(), false}});
    GatherDictionary::findIndex(joined, "Shot", "Killed", 1);
    GatherDictionary::findIndex(joined, "Shot", "Polarity", 1);
    const Gather::PolarityRule rule = joined->polarityRule();
    // The kill flags in the same pass, though the stale map makes the
    // update write some traces' kills twice.
    Tools_Gather::KilledShotFlags flags(*joined);
    ASSERT_TRUE(updateGatherColumns(*b.merge, joined, {{"Killed", true}, {"Polarity", false}},
                                    [&](size_t i, Trace& t) {
                                        rule.apply(t);
                                        flags.apply(i, t);
                                    }));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(record(separate) == record(joined));
    EXPECT_GT(separate->negativePolarityCount(), 0);
    EXPECT_EQ(separate->negativePolarityCount(), joined->negativePolarityCount());
    int32_t dead = 0;
    for (int32_t i = 0; i < separate->traceCount(); ++i) {
        ASSERT_EQ(separate->getTrace(i, false)->m_tempTableRow, joined->getTrace(i, false)->m_tempTableRow) << i;
        if (separate->getTrace(i, false)->getFlag("DeadTrace", false)) ++dead;
    }
    EXPECT_GT(dead, separate->traceCount() / 13);
}
