// SQLite reaches its database, journals and shared memory through the file
// layer's opener: a link out of the data root that appears while a
// connection is open is refused where SQLite opens or looks at a file, and
// a WAL database is shared by two processes as ever.
#include "data/Sqlite/sqlitevfs.h"

#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqlitewrapper.h"

#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::execDirect;
using Tarnwick::Test::queryRows;
using Tarnwick::Test::Reports;

namespace {

using Rows = std::vector<std::string>;

QString q(const std::string& path) { return QString::fromStdString(path); }

QByteArray bytesOf(const std::string& path)
{
    QFile file(q(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const std::string& folder)
{
    QStringList names = QDir(q(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where a link out is planted: once the connection is open and before it
// writes (at a WAL: before the open).
enum class Plant { Journal, Wal, FolderSwapped };

struct PlantCase {
    const char* name;
    Plant plant;
    bool wal;
    // Whether the write is refused; otherwise it lands in the files the
    // connection holds open.
    bool refused;
    Rows kept;
};

}  // namespace

// The link is planted after the connection opened (after any look taken
// before the open) and before its write: the write (or, at a WAL, the open)
// fails, naming the link;
// nothing outside is made or changed, and the database keeps what it held.
TEST(SqliteVfs, ALinkOutPlantedWhileAConnectionIsOpenIsRefusedAtTheWrite)
{
    const PlantCase cases[] = {
        {"a link at the rollback journal", Plant::Journal, false, true, {"1"}},
        {"a link at the WAL", Plant::Wal, true, true, {"1"}},
        {"the folder swapped for a link (rollback journal)", Plant::FolderSwapped, false, true, {"1"}},
        // The WAL and its shared memory are open already: the write goes
        // there, into the database that was opened, not the one the folder's
        // name now leads to.
        {"the folder swapped for a link (WAL)", Plant::FolderSwapped, true, false, {"1", "2"}},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        QTemporaryDir outside;
        const std::string r = home.path().toStdString();
        const std::string o = outside.path().toStdString();
        const std::string folder = r + "/Datasets/Sqlite";
        const std::string file = folder + "/d.db";
        ASSERT_TRUE(QDir().mkpath(q(folder)));
        ASSERT_TRUE(execDirect(file, std::string(c.wal ? "PRAGMA journal_mode=WAL;" : "") +
                                         "CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1);"));
        // The outside copy a swapped folder leads to.
        ASSERT_TRUE(QDir().mkpath(q(o + "/Copy")));
        ASSERT_TRUE(QFile::copy(q(file), q(o + "/Copy/d.db")));
        const QByteArray copyBefore = bytesOf(o + "/Copy/d.db");
        VelmoraFileSystem::instance().data_roots_set({r});
        {
            Reports reports;
            const auto plant = [&] {
                switch (c.plant) {
                case Plant::Journal:
                    return QFile::link(q(o + "/j"), q(file + "-journal"));
                case Plant::Wal:
                    return QFile::link(q(o + "/w"), q(file + "-wal"));
                case Plant::FolderSwapped:
                    return QDir().rename(q(folder), q(folder + ".moved")) && QFile::link(q(o + "/Copy"), q(folder));
                }
                return false;
            };
            // A WAL is opened with its database and kept open: a link there
            // is met at the open.
            if (c.plant == Plant::Wal) {
                ASSERT_TRUE(plant());
            }
            SqliteWrapper db(file);
            if (c.plant != Plant::Wal) {
                ASSERT_TRUE(db.isOpen());
                ASSERT_TRUE(plant());
            }
            EXPECT_EQ(db.isOpen() && db.runUpdate("INSERT INTO t VALUES (2)"), !c.refused) << db.lastFailure();
            bool named = false;
            for (const std::string& message : reports.messages())
                named = named || message.find("leads out of the data root") != std::string::npos;
            if (c.refused) {
                EXPECT_TRUE(named) << db.lastFailure();
            }
        }
        for (const char* suffix : {"-journal", "-wal"})
            if (QFileInfo(q(file + suffix)).isSymLink()) {
                ASSERT_TRUE(QFile::remove(q(file + suffix)));
            }
        VelmoraFileSystem::instance().data_roots_set({});
        EXPECT_EQ(entriesOf(o), QStringList({"Copy"}));
        EXPECT_EQ(entriesOf(o + "/Copy"), QStringList({"d.db"}));
        EXPECT_EQ(bytesOf(o + "/Copy/d.db"), copyBefore);
        const std::string kept = c.plant == Plant::FolderSwapped ? folder + ".moved/d.db" : file;
        EXPECT_EQ(queryRows(kept, "SELECT v FROM t ORDER BY v"), c.kept);
    }
}

// The child: writes one row into the WAL database the parent names, through
// the program's own connection, while the parent holds its connection open.
TEST(SqliteVfsChild, WritesARow)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "started by the WAL test";
    VelmoraFileSystem::instance().data_roots_set({env("VELMORA_TEST_ROOT")});
    SqliteWrapper db(env("VELMORA_TEST_DB"));
    ASSERT_TRUE(db.isOpen());
    EXPECT_TRUE(db.runUpdate("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(queryRows(env("VELMORA_TEST_DB"), "SELECT v FROM t ORDER BY v"), Rows({"1", "2"}));
}

// A WAL database below a data root: its -wal and -shm are opened through the
// opener, and two processes share them (the other's commit is seen, and the
// writers take turns by the shared memory's locks).
TEST(SqliteVfs, AWalDatabaseIsSharedByTwoProcesses)
{
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    const std::string file = r + "/Datasets/w.db";
    ASSERT_TRUE(QDir().mkpath(q(r + "/Datasets")));
    ASSERT_TRUE(execDirect(file, "PRAGMA journal_mode=WAL; CREATE TABLE t(v INTEGER);"));
    VelmoraFileSystem::instance().data_roots_set({r});
    {
        SqliteWrapper db(file);
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(db.runUpdate("INSERT INTO t VALUES (1)"));
        ASSERT_TRUE(QFile::exists(q(file + "-wal")));
        ASSERT_TRUE(QFile::exists(q(file + "-shm")));
        const auto child = Tarnwick::Test::runSelf("SqliteVfsChild.WritesARow",
                                                   {"VELMORA_TEST_ROOT=" + r, "VELMORA_TEST_DB=" + file});
        ASSERT_EQ(child.exitCode, 0) << child.output;
        ASSERT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        // The held connection writes after the child's commit, and keeps it.
        EXPECT_TRUE(db.runUpdate("INSERT INTO t VALUES (3)")) << db.lastFailure();
        const auto rows = db.extractData("rows", "SELECT v FROM t ORDER BY v");
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->row_count(), 3u);
    }
    VelmoraFileSystem::instance().data_roots_set({});
    EXPECT_EQ(queryRows(file, "PRAGMA journal_mode"), Rows({"wal"}));
    EXPECT_EQ(queryRows(file, "SELECT v FROM t ORDER BY v"), Rows({"1", "2", "3"}));
}

// A database whose name is as long as a name may be: its journal's and its
// WAL's names are longer, and are still its own.
TEST(SqliteVfs, TheJournalsOfADatabaseWithTheLongestNameAreOpened)
{
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    const std::string file = r + "/" + std::string(197, 'd') + ".db";
    VelmoraFileSystem::instance().data_roots_set({r});
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(execDirect(file, std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE IF NOT EXISTS t(v);"));
        SqliteWrapper db(file);
        ASSERT_TRUE(db.isOpen());
        EXPECT_TRUE(db.runUpdate("INSERT INTO t VALUES (1)")) << db.lastFailure();
    }
    VelmoraFileSystem::instance().data_roots_set({});
    EXPECT_EQ(queryRows(file, "SELECT count(*) FROM t"), Rows({"2"}));
}

namespace {

// From now on this process's openat2 fails with ENOSYS, as on a kernel that
// has none: the opener opens by name. False when the filter is not taken.
bool withoutOpenat2()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
    program.filter = filter;
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// SQLite's own looks through the program's VFS at a folder below the root
// that is a link out of it: its stat (at an open), its access and its
// unlink reach nothing outside. And each file it opens is in the reads
// record, once.
void sqliteLooksStayBeneathTheRoot()
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString();
    const std::string o = outside.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(q(r + "/Datasets")));
    ASSERT_TRUE(execDirect(r + "/Datasets/d.db", "CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1);"));
    ASSERT_TRUE(execDirect(o + "/d.db", "CREATE TABLE t(v INTEGER);"));
    for (const char* name : {"d.db-journal", "victim"}) {
        QFile file(q(o + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("x", 1), 1);
    }
    const QByteArray outsideBefore = bytesOf(o + "/d.db");
    ASSERT_TRUE(QFile::link(q(o), q(r + "/Linked")));
    VelmoraFileSystem::instance().data_roots_set({r});
    const std::string record = r + "/reads.txt";
    VelmoraFileSystem::instance().reads_record(record);
    {
        Reports reports;
        SqliteWrapper db(r + "/Datasets/d.db");
        ASSERT_TRUE(db.isOpen()) << db.lastFailure();
        EXPECT_TRUE(db.runUpdate("INSERT INTO t VALUES (2)")) << db.lastFailure();
        // The program's VFS, registered by the open.
        sqlite3_vfs* vfs = sqlite3_vfs_find("velmora");
        ASSERT_NE(vfs, nullptr);
        int there = -1;
        EXPECT_EQ(vfs->xAccess(vfs, (r + "/Linked/d.db-journal").c_str(), SQLITE_ACCESS_EXISTS, &there), SQLITE_OK);
        EXPECT_EQ(there, 0) << "the journal outside was seen";
        EXPECT_NE(vfs->xDelete(vfs, (r + "/Linked/victim").c_str(), 0), SQLITE_OK);
        EXPECT_TRUE(QFile::exists(q(o + "/victim"))) << "a file outside was removed";
        SqliteWrapper linked(r + "/Linked/d.db");
        EXPECT_FALSE(linked.isOpen()) << "opened through the link";
    }
    VelmoraFileSystem::instance().reads_record("");
    VelmoraFileSystem::instance().data_roots_set({});
    QFile file(q(record));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.count(q(r + "/Datasets/d.db")), 1) << lines.join(' ').toStdString();
    EXPECT_EQ(entriesOf(o), QStringList({"d.db", "d.db-journal", "victim"}));
    EXPECT_EQ(bytesOf(o + "/d.db"), outsideBefore);
}

}  // namespace

TEST(SqliteVfsChild, LooksWithoutOpenat2)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "started by the test of SQLite's looks";
    ASSERT_TRUE(withoutOpenat2());
    sqliteLooksStayBeneathTheRoot();
    EXPECT_FALSE(VelmoraFileSystem::beneath_offered()) << "openat2 was not taken away";
}

// The same where the kernel resolves beneath the root and where it has no
// openat2 (a child whose openat2 fails), so that the opener opens by name.
TEST(SqliteVfs, ItsLooksAtAFolderLinkedOutReachNothingOutside)
{
    sqliteLooksStayBeneathTheRoot();
    const auto child = Tarnwick::Test::runSelf("SqliteVfsChild.LooksWithoutOpenat2");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}
