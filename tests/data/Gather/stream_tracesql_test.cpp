/*
 * Checks how a Stream_TraceSQL item runs an update statement against a gather's trace headers and
 * what it leaves behind when it declines one. The helpers build a small gather with known headers,
 * wrap a statement in an item and push the gather through process(). The tests then compare header
 * values, the PickModified flags, the reported messages and the item's own state. Accepted
 * statements, other statement forms, statements that fail with a report, and batch or cloned runs
 * are covered in turn. Gathers are changed in place, so a gather is built afresh wherever a check
 * relies on the starting values.
 */
#include "data/Gather/stream_tracesql.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/datastore.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::Reports;
using Tarnwick::Test::setHeaderValues;

namespace {

// Three traces of shots 1, 1, 2 and stations 5, 6, 7.
std::shared_ptr<Gather> surveyGather(bool withShots = true)
{
    // The samples are all zero because the checks look only at headers. The header lists below
    // hold one value per trace, in trace order.
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Trace", "Pick_User", {100, 200, 300});
    setHeaderValues(*g, "Trace", "Pick_Time", {1, 2, 3});
    setHeaderValues(*g, "Trace", "Offset", {1000, 4000, 2000});
    setHeaderValues(*g, "Trace", "Counter", {11, 12, 13}, 3);
    setHeaderValues(*g, "Trace", "ShotID", {1, 1, 2}, 3);
    if (withShots) {
        // Shot values are also given per trace, so shot 1 appears twice with the same elevation.
        // With withShots false the Trace header ShotID stays, and only the Shot headers are
        // absent.
        setHeaderValues(*g, "Shot", "ShotID", {1, 1, 2}, 3);
        setHeaderValues(*g, "Shot", "Elevation", {10, 10, 20});
    }
    setHeaderValues(*g, "Station", "StationID", {5, 6, 7}, 3);
    return g;
}

// Each item gets its own options and its own StreamSharedData, so nothing carries over from one
// statement to the next.
std::shared_ptr<Stream_TraceSQL> itemFor(const std::string& sql)
{
    auto options = std::make_shared<DataStore>();
    options->value_set(Stream_TraceSQL::kSQL, sql);
    return std::make_shared<Stream_TraceSQL>(std::make_shared<StreamSharedData>(), options);
}

// Used for refusals, where a single flagged trace is already a failure. It gives false for a
// gather without traces.
bool anyPickModified(Gather& g)
{
    for (int32_t i = 0; i < g.traceCount(); ++i)
        if (g.getTrace(i, false)->getFlag("PickModified", false)) return true;
    return false;
}

// Used for accepted statements, where one unflagged trace is a failure. It gives true for a gather
// without traces, so it only proves something on a filled one.
bool allPickModified(Gather& g)
{
    for (int32_t i = 0; i < g.traceCount(); ++i)
        if (!g.getTrace(i, false)->getFlag("PickModified", false)) return false;
    return true;
}

// Runs the item once on a fresh gather; standard output is swallowed.
std::shared_ptr<Gather> run(Stream_TraceSQL& item, std::shared_ptr<Gather> g)
{
    // Google Test allows one stdout capture at a time, so each capture has to be ended before
    // run() is called again.
    testing::internal::CaptureStdout();
    auto out = item.process(g);
    testing::internal::GetCapturedStdout();
    return out;
}

}  // namespace

TEST(Stream_TraceSQL, AcceptedStatementsUpdateTheirColumnOnly)
{
    struct Case {
        std::string sql;
        std::vector<double> pickUser;
        std::vector<double> pickTime;
    };
    // Pick_Time stays {1, 2, 3} in every case, even where the statement assigns it too: only the
    // first assigned column reaches the gather. In the WHERE case only the offset 4000 exceeds
    // 3000, so just the second trace changes. In the subquery case the elevations 10, 10 and 20
    // are halved and added, giving 105, 205 and 310. The last case counts three stations and shows
    // that a closing semicolon is accepted.
    const std::vector<Case> cases = {
        {"update trace set Pick_User = Pick_User + 10", {110, 210, 310}, {1, 2, 3}},
        {"UPDATE TRACE SET Pick_User=Pick_User+10", {110, 210, 310}, {1, 2, 3}},
        {"update trace set Pick_User = 1, Pick_Time = 2", {1, 1, 1}, {1, 2, 3}},
        {"update trace set Pick_User = -9999 where Offset > 3000", {100, -9999, 300}, {1, 2, 3}},
        {"UPDATE Trace SET Pick_User = Pick_User + (SELECT Elevation FROM Shot WHERE Shot.ShotID = Trace.ShotID) "
         "* 0.5",
         {105, 205, 310}, {1, 2, 3}},
        {"update trace set Pick_User = (SELECT count(*) FROM Station) ;", {3, 3, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto item = itemFor(c.sql);
        auto g = surveyGather();
        Reports reports;
        // This compares pointers: the item must hand back the same gather, not an altered copy.
        EXPECT_EQ(run(*item, g), g);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), c.pickUser);
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_Time"), c.pickTime);
        // The flag is expected on all traces, including those a WHERE clause left unchanged.
        EXPECT_TRUE(allPickModified(*g));
        EXPECT_TRUE(g->hasInfo("Pick_User"));
        EXPECT_EQ(item->pickName(), "Pick_User");
        EXPECT_TRUE(item->picksWrittenFlag());
    }

    // The column is named as written: the database matches it without
    // regard to case, the gather's headers do not.
    auto item = itemFor("update trace set pick_user = 0");
    auto g = surveyGather();
    run(*item, g);
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{100, 200, 300}));
    // The result lands under a separate header with the lower-case spelling, while Pick_User keeps
    // its old values.
    EXPECT_EQ(headerValues(*g, "Trace", "pick_user"), (std::vector<double>{0, 0, 0}));
}

TEST(Stream_TraceSQL, OtherFormsLeaveTheGatherAlone)
{
    // These are turned down for their form, without a message. They include a line break in place
    // of the space before "set", assignments to the ID columns, a table other than trace, a
    // missing value and a column name of two words.
    const std::vector<std::string> statements = {
        "update trace\nset Pick_User = 1", "update trace set ShotID = 5", "update trace set StationID = 5",
        "update shot set Elevation = 0",   "update trace set Pick_User",  "update trace set a b = 1",
        "upd",                             "",
    };
    for (const std::string& sql : statements) {
        SCOPED_TRACE(sql);
        auto item = itemFor(sql);
        auto g = surveyGather();
        Reports reports;
        EXPECT_EQ(run(*item, g), g);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{100, 200, 300}));
        EXPECT_FALSE(anyPickModified(*g));
        // The flag is true even though nothing was written, so it can't tell the two outcomes
        // apart; the pick name "NotUsed" does.
        EXPECT_TRUE(item->picksWrittenFlag());
        EXPECT_EQ(item->pickName(), "NotUsed");
        // A statement of another form is refused on the gather (a flow counts
        // it); no statement at all is no step to refuse.
        EXPECT_EQ(item->m_gatherRefused, sql.size() >= 4);
    }
    // Without traces, or without a gather, the database is not touched.
    auto item = itemFor("update trace set Pick_User = 1");
    auto empty = std::make_shared<Gather>();
    EXPECT_EQ(item->process(empty), empty);
    // A null gather yields an empty gather rather than null. This has to be an ASSERT because the
    // next line dereferences the result.
    ASSERT_TRUE(item->process(nullptr));
    EXPECT_EQ(item->process(nullptr)->traceCount(), 0);
    EXPECT_EQ(item->pickName(), "NotUsed");
    // No options record reads as no statement.
    Stream_TraceSQL bare(std::make_shared<StreamSharedData>(), nullptr);
    auto g = surveyGather();
    EXPECT_EQ(run(bare, g), g);
    EXPECT_FALSE(anyPickModified(*g));
}

TEST(Stream_TraceSQL, RejectedStatementsAreReportedOnceAndWriteNothing)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/x.db";
    // Unlike the forms above, these do produce a message. They cover a second statement after a
    // valid first one, broken syntax, a read of the database's own schema table and a column that
    // does not exist. The first would create a file on disk if its later parts ran.
    const std::vector<std::string> statements = {
        "update trace set Pick_User = 1; ATTACH DATABASE '" + file.toStdString() + "' AS x; CREATE TABLE x.t(a)",
        "update trace set Pick_User = Pick_User +",
        "update trace set Pick_User = 1; DELETE FROM Trace",
        "update trace set Pick_User = (SELECT count(*) FROM sqlite_master)",
        "update trace set Missing = 1",
    };
    for (const std::string& sql : statements) {
        SCOPED_TRACE(sql);
        auto item = itemFor(sql);
        Reports reports;
        // The same item sees three fresh gathers, so the single message expected after the loop
        // shows that the report is not repeated per gather.
        for (int round = 0; round < 3; ++round) {
            auto g = surveyGather();
            EXPECT_EQ(run(*item, g), g);
            EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{100, 200, 300}));
            EXPECT_FALSE(anyPickModified(*g));
            EXPECT_FALSE(g->hasInfo("Pick_User"));
        }
        // The count must hold before the first message is indexed, hence ASSERT. The message has
        // to quote the statement so a user can find it.
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_NE(reports.messages()[0].find(sql), std::string::npos);
        EXPECT_TRUE(item->m_gatherRefused);
        EXPECT_FALSE(item->m_gatherRefusal.empty());
        EXPECT_FALSE(QFile::exists(file));
        // An empty directory also rules out side files that a database might leave next to x.db.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    }
}

TEST(Stream_TraceSQL, GathersWithoutShotsOddNamesBatchRunsAndClones)
{
    // Without shot IDs there is no Shot table, and nothing is reported for
    // it: a statement on the traces runs, one that needs shots is refused.
    {
        auto item = itemFor("update trace set Pick_User = Pick_User * 2");
        auto g = surveyGather(false);
        Reports reports;
        run(*item, g);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{200, 400, 600}));
        auto needsShots = itemFor("update trace set Pick_User = (SELECT 1 FROM Shot)");
        auto h = surveyGather(false);
        run(*needsShots, h);
        // Both runs report into the same list, so the one message belongs to the statement that
        // needs shots.
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_FALSE(anyPickModified(*h));
    }
    // Header names that are no plain identifiers reach SQL quoted.
    {
        // Inside a quoted SQL identifier a doubled quote stands for one quote, so this names the
        // header set below. Its values 7, 8 and 9 plus 1 give 8, 9 and 10, which shows the text
        // was read as a name and not run as a DROP.
        auto item = itemFor("update trace set Pick_User = \"Odd\"\"; DROP TABLE Trace; --\" + 1");
        auto g = surveyGather();
        setHeaderValues(*g, "Trace", "Odd\"; DROP TABLE Trace; --", {7, 8, 9});
        Reports reports;
        run(*item, g);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{8, 9, 10}));
    }
    // In a batch run the changed column is collected by Counter; a clone has
    // a database of its own and gives the same result.
    {
        auto item = itemFor("update trace set Pick_User = Pick_User + 1");
        item->m_batchRun = true;
        auto copy = item->clone();
        EXPECT_NE(copy, item);
        EXPECT_TRUE(copy->needsSerialRun());
        auto g = surveyGather();
        item->process(g);
        // Both checks stop the test on failure, since the following line dereferences the
        // collected picks and would insert an empty entry if key 1 were absent.
        ASSERT_TRUE(item->m_batchPicks);
        ASSERT_EQ(item->m_batchPicks->m_entries.count(1), 1u);
        EXPECT_EQ(item->m_batchPicks->m_entries[1]->PickName, "Pick_User");
        // Set explicitly, so the test does not depend on whether clone() carries the batch setting
        // over.
        copy->m_batchRun = true;
        copy->process(g);
        // The copy runs on the gather the first item already changed, so 100 becomes 101 and then
        // 102.
        EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{102, 202, 302}));
    }
}
