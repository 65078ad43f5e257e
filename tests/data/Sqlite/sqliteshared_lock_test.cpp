// Another process holding the database: writes wait for a short hold and give
// up, with a report and without losing what was stored, on a long one.
#include "data/Sqlite/sqliteshared.h"

#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::queryRows;
using Tarnwick::Test::Reports;

namespace {

using Rows = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The child: takes the lock the parent names ("immediate": a write lock;
// "shared": a read transaction), says so by creating the ready file, holds it
// for the time given (or until the release file appears) and lets go.
TEST(SqliteLockChild, HoldsTheDatabase)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "started by the lock tests";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(env("VELMORA_TEST_DB").c_str(), &db), SQLITE_OK);
    // A writer of the parent's that is waiting for this lock may hold a read
    // lock at the moment the commit comes: the commit waits for it to go.
    sqlite3_busy_timeout(db, 20000);
    const char* take = env("VELMORA_TEST_LOCK") == "shared" ? "BEGIN; SELECT count(*) FROM sqlite_master;"
                                                            : "BEGIN IMMEDIATE;";
    ASSERT_EQ(sqlite3_exec(db, take, nullptr, nullptr, nullptr), SQLITE_OK);
    QFile ready(QString::fromStdString(env("VELMORA_TEST_READY")));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    const auto until = Clock::now() + std::chrono::milliseconds(std::atoi(env("VELMORA_TEST_HOLD_MS").c_str()));
    const QString release = QString::fromStdString(env("VELMORA_TEST_RELEASE"));
    while (Clock::now() < until && !(!release.isEmpty() && QFile::exists(release)))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Made before the lock goes: a write that met the lock ends after it.
    QFile letGo(QString::fromStdString(env("VELMORA_TEST_READY") + "_letgo"));
    if (letGo.open(QIODevice::WriteOnly)) letGo.close();
    EXPECT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Starts the child and returns once it holds the lock; `release` lets it go
// early, and the destructor waits for it to end.
class LockHolder {
public:
    LockHolder(const std::string& file, const char* lock, int holdMs, const std::string& folder)
        : m_ready(folder + "/ready_" + std::to_string(++s_count)), m_release(m_ready + "_release")
    {
        m_thread = std::thread([=] {
            m_child = Tarnwick::Test::runSelf("SqliteLockChild.HoldsTheDatabase",
                                              {"VELMORA_TEST_DB=" + file, std::string("VELMORA_TEST_LOCK=") + lock,
                                               "VELMORA_TEST_HOLD_MS=" + std::to_string(holdMs),
                                               "VELMORA_TEST_READY=" + m_ready, "VELMORA_TEST_RELEASE=" + m_release});
        });
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (!QFile::exists(QString::fromStdString(m_ready)) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_held = QFile::exists(QString::fromStdString(m_ready));
    }
    ~LockHolder() { finish(); }
    void release() const
    {
        QFile flag(QString::fromStdString(m_release));
        if (flag.open(QIODevice::WriteOnly)) flag.close();
    }
    const Tarnwick::Test::ChildResult& finish()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_child;
    }
    bool held() const { return m_held; }
    // Whether the child has begun to let go of its lock.
    bool lettingGo() const { return QFile::exists(QString::fromStdString(m_ready + "_letgo")); }

private:
    static inline int s_count = 0;
    std::string m_ready;
    std::string m_release;
    std::thread m_thread;
    Tarnwick::Test::ChildResult m_child;
    bool m_held = false;
};

class SqliteLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto trace = std::make_shared<Table>("Trace", 3);
        const int32_t id = trace->column_add("TraceID", ColumnType::Int64);
        const int32_t counter = trace->column_add("Counter", ColumnType::Int64);
        const int32_t pick = trace->column_add("Pick_User", ColumnType::Float);
        for (uint64_t r = 0; r < 3; ++r) {
            trace->putInt64(r, id, static_cast<int64_t>(r));
            trace->putInt64(r, counter, static_cast<int64_t>(r));
            trace->putFloat(r, pick, 1.0f);
        }
        ASSERT_TRUE(m_sql.createTable(m_file, trace, true));
        auto old = std::make_shared<Buffer>(4);
        old->putInt32(0x0BADCAFE);
        ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 7, old));
    }
    void TearDown() override { m_sql.m_busyRetries = m_retries; }

    std::string folder() const { return m_dir.path().toStdString(); }

    QTemporaryDir m_dir;
    SqliteShared& m_sql = SqliteShared::instance();
    const RootPath m_file = VelmoraAppData::root_path_of(folder()).child("locked.db");
    const int32_t m_retries = m_sql.m_busyRetries;
};

std::shared_ptr<Buffer> word(int32_t value)
{
    auto b = std::make_shared<Buffer>(4);
    b->putInt32(value);
    return b;
}

std::shared_ptr<StreamBatchPickData_File> picksOf(float value)
{
    auto picks = StreamBatchPickData_File::create();
    picks->PickName = "Pick_User";
    picks->add(1, value);
    return picks;
}

struct WriteCase {
    const char* name;
    std::function<bool(SqliteShared&, const RootPath&)> write;
    const char* query;
    Rows after;
};

// Half a second of another process's write lock is waited out.
TEST_F(SqliteLockTest, WritesSucceedWhileAnotherProcessHoldsAnImmediateTransactionForHalfASecond)
{
    const std::vector<WriteCase> cases = {
        {"BLOB write", [](SqliteShared& s, const RootPath& f) { return s.buffer_id_write(f, "Gathers", 7, word(42)); },
         "SELECT hex(Data) FROM Gathers", {"2A000000"}},
        {"row append",
         [](SqliteShared& s, const RootPath& f) {
             auto t = std::make_shared<Table>("Trace", 1);
             t->putInt64(0, t->column_add("TraceID", ColumnType::Int64), 10);
             return s.appendTable(f, t, true);
         },
         "SELECT count(*) FROM Trace", {"4"}},
        {"statement list",
         [](SqliteShared& s, const RootPath& f) {
             return s.runStatement(f, "UPDATE Trace SET Pick_User = 3 WHERE Counter = 2");
         },
         "SELECT Pick_User FROM Trace WHERE Counter = 2", {"3.0"}},
        {"Trace column update",
         [](SqliteShared& s, const RootPath& f) { return s.updateTraceFromPicks(f, picksOf(5.5f)); },
         "SELECT Pick_User FROM Trace WHERE Counter = 1", {"5.5"}},
    };
    for (const auto& c : cases) {
        LockHolder holder(m_file.text(), "immediate", 500, folder());
        ASSERT_TRUE(holder.held()) << c.name;
        testing::internal::CaptureStdout();
        const bool ok = c.write(m_sql, m_file);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << c.name;
        // It did meet the lock: the write could only go on once the child let go.
        EXPECT_TRUE(holder.lettingGo()) << c.name;
        EXPECT_EQ(holder.finish().exitCode, 0) << c.name << holder.finish().output;
        EXPECT_EQ(queryRows(m_file.text(), c.query), c.after) << c.name;
    }
}

// A reader that stays keeps every commit busy. With the retries lowered to
// one, each write gives up after about two seconds of the busy handler
// instead of waiting for the reader, reports, and leaves the stored data as
// it was.
TEST_F(SqliteLockTest, WritesThatStayBusyGiveUpWithAReportAndKeepTheStoredData)
{
    m_sql.m_busyRetries = 1;
    auto picks = picksOf(9.0f);
    auto gather = Tarnwick::Test::gatherOfSamples({{0.f}});
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "Counter", {2}, 3);
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "ConnectionID", {1}, 3);
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "Pick_User", {7.5});
    gather->getTrace(0, false)->setFlag("PickModified", true);
    LockHolder holder(m_file.text(), "shared", 60000, folder());
    ASSERT_TRUE(holder.held());
    Reports reports;
    testing::internal::CaptureStdout();
    const bool blob = m_sql.buffer_id_write(m_file, "Gathers", 7, word(42));
    const bool list = m_sql.runStatement(m_file, "UPDATE Trace SET Pick_User = 3");
    const bool update = m_sql.updateTraceFromPicks(m_file, picks);
    const bool fromGather = m_sql.updateTraceFromGather(m_file, gather, "Pick_User", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(blob);
    EXPECT_FALSE(list);
    EXPECT_FALSE(update);
    EXPECT_FALSE(fromGather);
    const std::string ended = "Failed to execute query END TRANSACTION error = database is locked";
    EXPECT_EQ(reports.messages(), Rows({"Failed sqlite3_finalize = database is locked",
                                        "Failed to execute query error = database is locked", ended, ended}));
    EXPECT_NE(out.find("attempt: 99\n"), std::string::npos);
    // The picks and the trace's flag wait for the next write.
    EXPECT_EQ(picks->m_arrivals.size(), 1u);
    EXPECT_TRUE(gather->getTrace(0, false)->getFlag("PickModified", false));
    holder.release();
    EXPECT_EQ(holder.finish().exitCode, 0) << holder.finish().output;

    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID, hex(Data) FROM Gathers"), Rows({"7|FECAAD0B"}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT DISTINCT Pick_User FROM Trace"), Rows({"1.0"}));
    m_sql.m_busyRetries = m_retries;
    EXPECT_TRUE(m_sql.updateTraceFromPicks(m_file, picks));
    EXPECT_TRUE(picks->m_arrivals.empty());
    EXPECT_TRUE(m_sql.updateTraceFromGather(m_file, gather, "Pick_User", 1));
    EXPECT_FALSE(gather->getTrace(0, false)->getFlag("PickModified", true));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT Pick_User FROM Trace ORDER BY Counter"), Rows({"1.0", "9.0", "7.5"}));
}

}  // namespace
