/*
 * Checks the widget that edits the list of data roots, times reading and writing on each root and
 * stores which root is the main one. The tests set its members and call its methods directly,
 * without showing a window, and use temporary directories as roots. Accepting changes writes to
 * QSettings and to the process-wide VelmoraAppData, so the test that does so holds a RootsScope.
 */
#include "qt/Shared/velmoradatapathwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/multipathselectionwidget.h"
#include "qt/Shared/simpletable.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened reads as "missing", not as empty bytes, so a lost file and an
    // emptied one can be told apart.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

// Puts the process's data roots back after a test that accepts new ones.
struct RootsScope {
    RootsScope()
        : root(VelmoraAppData::instance().velmoraPath().text()), list(VelmoraAppData::instance().pathList_get()),
          setting(QSettings().value("VELMORA_DATA_PATH"))
    {
    }
    ~RootsScope()
    {
        EXPECT_TRUE(VelmoraAppData::instance().path_set(root));
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set(list));
        QSettings().setValue("VELMORA_DATA_PATH", setting);
    }
    std::string root;
    std::vector<std::string> list;
    QVariant setting;
};

}  // namespace

TEST(VelmoraDataPathWidget, RateOfFivePasses)
{
    struct Case {
        int64_t ms, rate;
    };
    // Five passes of 100000000 bytes make 500 MB, a MB being a million bytes. Over 3000 ms that is
    // 166.7, rounded to 167. A time of zero or less counts as 1 ms, which gives 500000 instead of
    // a division by zero.
    for (const Case& k : {Case{1000, 500}, Case{3000, 167}, Case{500000, 1}, Case{0, 500000}, Case{-5, 500000}})
        EXPECT_EQ(VelmoraDataPathWidget::rate(100000000, 5, k.ms), k.rate) << k.ms;
}

TEST(VelmoraDataPathWidget, SpeedCheckUsesAFileOfItsOwn)
{
    QTemporaryDir root, other;
    const QString mine = root.path() + "/speed_test.buffer";
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's file");
    }
    // The plain name is taken by the file above, so the next free one carries a 1.
    EXPECT_EQ(VelmoraDataPathWidget::speed_file_create(VelmoraAppData::root_path_of(root.path().toStdString())).text(),
              root.path().toStdString() + "/speed_test_1.buffer");
    QFile::remove(root.path() + "/speed_test_1.buffer");

    VelmoraDataPathWidget w;
    // Keeps the check quick; FullSpeedCheck leaves the size as the widget sets it.
    w.m_speedBytes = 4096;
    testing::internal::CaptureStdout();
    // The missing root stands in the middle, so the second row must be the third path: a skipped
    // root leaves no gap.
    w.m_pathWidget->setPaths({root.path().toStdString(), root.path().toStdString() + "/missing", other.path().toStdString()});
    testing::internal::GetCapturedStdout();
    w.check_speed();
    Table& t = *w.m_speedTable;
    EXPECT_EQ(t.m_name, "Speed");
    EXPECT_EQ(t.column_type_of("Write speed (MB/sec)"), ColumnType::Int64);
    ASSERT_EQ(t.row_count(), 2) << "the missing root has no row";
    EXPECT_EQ(t.getString(0, 0), root.path().toStdString());
    EXPECT_EQ(t.getString(1, 0), other.path().toStdString());
    EXPECT_GT(t.getInt64(0, t.column_index("Read speed (MB/sec)", -1)), 0);
    EXPECT_EQ(fileBytes(mine), QByteArray("the user's file"));
    // Hidden files are listed too, so a leftover of the check under a dotted name would also show.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"speed_test.buffer"});
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST(VelmoraDataPathWidget, MainChoiceFollowsTheListAndIsStored)
{
    // Declared before the widget and the directories, so it reads the roots before they change and
    // is destroyed last, even when an ASSERT leaves the test early.
    RootsScope restore;
    QTemporaryDir a, b;
    const std::string pa = a.path().toStdString(), pb = b.path().toStdString();
    testing::internal::CaptureStdout();
    VelmoraDataPathWidget w;
    EXPECT_EQ(w.m_mainPath->currentText().toStdString(), VelmoraAppData::instance().velmoraPath().text());
    w.m_pathWidget->setPaths({pa, pb});
    // Emitted by hand so that the main choice offers the new list before index 1, which is pb, is
    // picked.
    Q_EMIT w.m_pathWidget->changed();
    w.m_mainPath->setCurrentIndex(1);
    // Removing the main root moves the choice to the first one left.
    w.m_pathWidget->m_tableWidget->selectRow(1);
    // Nothing is emitted by hand here: the removal itself has to move the choice.
    w.m_pathWidget->removeSelectedPaths();
    EXPECT_EQ(w.m_mainPath->currentText().toStdString(), pa);

    w.m_pathWidget->setPaths({pa, pb});
    Q_EMIT w.m_pathWidget->changed();
    w.m_mainPath->setCurrentIndex(1);
    // The main root is pb although it comes second: accepting stores the choice apart from the
    // list, whose order stays as entered.
    w.accept_changes();
    testing::internal::GetCapturedStdout();
    QSettings settings;
    EXPECT_EQ(settings.value("VELMORA_DATA_PATH").toString().toStdString(), pb);
    EXPECT_EQ(settings.value("VELMORA_DATA_PATH_LIST").toStringList(), (QStringList{a.path(), b.path()}));
    auto defaults = VelmoraAppData::instance().defaults_get();
    EXPECT_EQ(defaults->stringList_get("VelmoraPathList"), (std::vector<std::string>{pa, pb}));
    EXPECT_EQ(defaults->value_get("Path", ""), pb);
    EXPECT_EQ(VelmoraAppData::instance().velmoraPath().text(), pb);

    // An empty main choice is written as it stands; the process keeps its root.
    w.m_pathWidget->setPaths({});
    Q_EMIT w.m_pathWidget->changed();
    testing::internal::CaptureStdout();
    w.accept_changes();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(QSettings().value("VELMORA_DATA_PATH").toString(), "");
    EXPECT_EQ(VelmoraAppData::instance().velmoraPath().text(), pb);
}

// Writes and reads 500 MB: opt-in.
TEST(VelmoraDataPathWidget, FullSpeedCheck)
{
    if (!std::getenv("VELMORA_SLOW_TESTS")) GTEST_SKIP() << "writes 500 MB; set VELMORA_SLOW_TESTS=1";
    QTemporaryDir root;
    VelmoraDataPathWidget w;
    w.m_pathWidget->setPaths({root.path().toStdString()});
    w.check_speed();
    ASSERT_EQ(w.m_speedTable->row_count(), 1);
    EXPECT_GT(w.m_speedTable->getInt64(0, 1), 0);
    // The check has to remove its own file from the root when it is done.
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}
