/*
 * Drives the MPI status panel against real files in the data root's "Jobs" folder and compares its
 * table with the text expected. A test writes status files, builds the panel and reads the table
 * back as one joined string per row. Where the file watcher is tested, the Qt event loop is pumped
 * until the table catches up, since the change notices arrive through events. The tests share that
 * one folder on disk, so the fixture removes it before and after each of them.
 */
#include "qt/Job/mpiwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Job/job_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QString jobs() { return QString::fromStdString(VelmoraAppData::instance().velmoraPath().text() + "/Jobs"); }

// A failed ASSERT returns from this helper alone: the test is marked failed but its caller goes
// on. The bytes are flushed and the file closed when `file` leaves scope, so a panel built
// afterwards sees the whole content.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Row by row, the ten cells joined with "|".
std::vector<std::string> rows(const MPIWidget& panel)
{
    std::vector<std::string> out;
    for (int r = 0; r < panel.m_tableWidget->rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < panel.m_tableWidget->columnCount(); ++c) {
            // A cell without an item reads as empty text, the same as an item holding none. A row
            // with just a name is therefore the name and nine bars.
            const QTableWidgetItem* item = panel.m_tableWidget->item(r, c);
            row += (c ? "|" : "") + (item ? item->text().toStdString() : std::string());
        }
        out.push_back(row);
    }
    return out;
}

// Events until the table has `count` rows or a minute has passed.
bool awaitRows(const MPIWidget& panel, int count)
{
    QElapsedTimer clock;
    clock.start();
    while (panel.m_tableWidget->rowCount() != count && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents() returns at once when nothing is pending, so the sleep keeps this loop
        // from spinning.
        QThread::msleep(10);
    }
    return panel.m_tableWidget->rowCount() == count;
}

class MPIStatus : public ::testing::Test {
protected:
    void SetUp() override { QDir(jobs()).removeRecursively(); }
    void TearDown() override { QDir(jobs()).removeRecursively(); }
};

}  // namespace

// One row per file ending with "csv", in byte order, read as "key,value"
// lines; the folder is made when missing.
TEST_F(MPIStatus, OneRowPerStatusFile)
{
    {
        // newInstance() finds a constructor only when it is marked Q_INVOKABLE and gives null
        // otherwise, which the ASSERT below reports.
        std::unique_ptr<QObject> made(MPIWidget::staticMetaObject.newInstance());
        auto* empty = qobject_cast<MPIWidget*>(made.get());
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(QFileInfo(jobs()).isDir());
        EXPECT_EQ(empty->m_tableWidget->rowCount(), 0);
        EXPECT_EQ(empty->m_tableWidget->columnCount(), 10);
    }
    write(jobs() + "/b.csv", "JobName,second\n");
    write(jobs() + "/a.csv",
          "JobName,first\nPID,123\n  Status ,\tRunning \r\nType,a,b\nResult\nPercent,10\nPercent,20\n"
          "Current,<b>bold</b>\nStartDate,d1\nEndDate,d2\nElapsedTime,5 s\nOther,x\n");
    // The suffix is matched with its case, so "A.CSV" gets no row, while "notescsv" gets one
    // although it has no dot.
    write(jobs() + "/A.CSV", "JobName,upper\n");
    write(jobs() + "/notescsv", "JobName,notes\n");
    write(jobs() + "/empty.csv", "");
    write(jobs() + "/blank.csv", "\n\n");
    write(jobs() + "/spaces.csv", "   \n");
    QDir(jobs()).mkpath("folder.csv");

    MPIWidget panel;
    QStringList headers;
    for (int c = 0; c < panel.m_tableWidget->columnCount(); ++c)
        headers << panel.m_tableWidget->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Name", "PID", "Type", "Status", "Process", "Result", "Start date", "End date",
                                    "Run time", "Percent"}));
    // In "a.csv" the blanks, the tab and the "\r" around " Status " and "Running" are dropped, the
    // second "Percent" wins, "Type,a,b" with its two commas leaves Type empty, and "Other" has no
    // column. The last, blank row is "spaces.csv"; "blank.csv", with nothing but line ends, gives
    // none.
    EXPECT_EQ(rows(panel), (std::vector<std::string>{"first|123||Running|<b>bold</b>||d1|d2|5 s|20", "second|||||||||",
                                                      "notes|||||||||", "|||||||||"}));
    EXPECT_EQ(panel.m_watcher->files().size(), 4);
    EXPECT_FALSE(panel.m_watcher->files().contains(jobs() + "/empty.csv"));
    panel.resize(1100, 300);
    screenshot(&panel, "mpi_status_table");
}

// The watcher brings in a new file and a changed one.
TEST_F(MPIStatus, FollowsTheFolderAndTheListedFiles)
{
    QDir().mkpath(jobs());
    write(jobs() + "/a.csv", "JobName,a\nPercent,1\n");
    MPIWidget panel;
    ASSERT_EQ(panel.m_tableWidget->rowCount(), 1);
    write(jobs() + "/c.csv", "JobName,c\n");
    ASSERT_TRUE(awaitRows(panel, 2));
    EXPECT_EQ(rows(panel).back(), "c|||||||||");
    write(jobs() + "/a.csv", "JobName,a\nPercent,99\n");
    QElapsedTimer clock;
    clock.start();
    // Rewriting "a.csv" leaves the row count at 2, so awaitRows() would return at once; the text
    // itself has to be awaited.
    while (rows(panel).front() != "a|||||||||99" && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(rows(panel).front(), "a|||||||||99");
}

// "Clear all status files" removes the listed files directly in the folder:
// a link as a link (its target stays), never a sub-folder or what it holds.
TEST_F(MPIStatus, ClearAllRemovesOnlyTheListedFiles)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    write(outside.filePath("target.csv"), "JobName,outside\n");
    QDir().mkpath(jobs() + "/sub.csv");
    write(jobs() + "/sub.csv/inner.csv", "JobName,inner\n");
    write(jobs() + "/a.csv", "JobName,a\n");
    write(jobs() + "/keep.txt", "JobName,keep\n");
    ASSERT_TRUE(QFile::link(outside.filePath("target.csv"), jobs() + "/link.csv"));
    MPIWidget panel;
    // The two rows are "a.csv" and "link.csv"; the folder "sub.csv" has the right ending but is no
    // file.
    ASSERT_EQ(panel.m_tableWidget->rowCount(), 2);
    panel.clearAll();
    EXPECT_EQ(panel.m_tableWidget->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(jobs() + "/a.csv"));
    // exists() follows a link and would also be false for one left dangling, so the link itself is
    // asked for.
    EXPECT_FALSE(QFileInfo(jobs() + "/link.csv").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("target.csv")));
    EXPECT_TRUE(QFileInfo::exists(jobs() + "/sub.csv/inner.csv"));
    EXPECT_TRUE(QFileInfo::exists(jobs() + "/keep.txt"));
}
