/*
 * Drives a widget that shows a list of folders as a table of volume data, edits the list through
 * buttons and can run an I/O test on it. The tests fill it with setPaths, click its buttons, and
 * compare m_paths, the table and the number of changed signals. Modal dialogs block the call that
 * opens them, so their answers are set up beforehand: answerIoDialog queues one for the size
 * dialog, and the scripted scopes hold those for the folder chooser and the messages.
 */
#include "qt/Shared/multipathselectionwidget.h"

#include "data/Shared/table.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// The headings come in column order, so comparing the result checks the order as well as the
// names.
std::vector<std::string> headers(const Table& t)
{
    std::vector<std::string> out;
    for (int32_t c = 0; c < t.column_count(); ++c) out.push_back(t.column_name(c));
    return out;
}

// Finds the column by its heading, so the same call serves the tables with 3, 8 and 11 columns.
std::string cell(Table& t, int64_t row, const char* column)
{
    return t.getString(static_cast<uint64_t>(row), t.column_index(column, -1));
}

// Answers the next "IO test" dialog: OK with the size typed, or Cancel. A
// size that OK refuses leaves the dialog open with its text (kept in
// `refused`), and the dialog is then cancelled.
void answerIoDialog(const QString& size, bool accept, QString* refused = nullptr)
{
    // The zero timer fires once an event loop runs, which is the dialog's own loop, so this must
    // be queued before the call that opens the dialog. `refused` is captured as a pointer, and its
    // string must live until that call returns.
    QTimer::singleShot(0, [size, accept, refused] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "IO test");
        if (!accept) return d->handleCancel();
        d->findChild<QLineEdit*>()->setText(size);
        d->handleAccept();
        // An accepted dialog is finished. A refused one has to be cancelled below, or its loop
        // would go on and the test would never get control back.
        if (d->m_accepted) return;
        EXPECT_TRUE(d->isVisible());
        if (refused) *refused = d->findChild<QLineEdit*>()->text();
        d->handleCancel();
    });
}

}  // namespace

TEST(MultiPathSelectionWidget, RowsShowVolumesChecksAndMissingFolders)
{
    QTemporaryDir dir;
    const std::string there = dir.path().toStdString(), missing = there + "/gone";
    // The last flag picks the columns: false gives all eight, true the first three. With both
    // flags false there is no Add button either.
    MultiPathSelectionWidget full("Roots", false, false);
    EXPECT_EQ(full.m_btnAdd, nullptr);
    testing::internal::CaptureStdout();
    full.setPaths({there, missing});
    testing::internal::GetCapturedStdout();
    Table& t = *full.m_table;
    EXPECT_EQ(t.m_name, "Disk");
    EXPECT_EQ(headers(t), (std::vector<std::string>{"Path", "Total size (GB)", "Free space (GB)", "FileSystem Device",
                                                    "FileSystem Type", "FileSystem Name", "Permissions", "Status"}));
    ASSERT_EQ(t.row_count(), 2);
    EXPECT_EQ(cell(t, 0, "Status"), "OK");
    EXPECT_EQ(cell(t, 0, "Permissions").size(), 12u);
    // Sizes and file system type differ between machines, so they need only be filled in.
    EXPECT_FALSE(cell(t, 0, "Total size (GB)").empty());
    EXPECT_FALSE(cell(t, 0, "FileSystem Type").empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "the write check leaves nothing behind";
    // The failure is told in the size column and the cells checked below stay blank, while the
    // missing folder keeps its row.
    EXPECT_EQ(cell(t, 1, "Total size (GB)"), "Error?");
    for (const char* c : {"Free space (GB)", "Status", "Permissions", "FileSystem Device"})
        EXPECT_EQ(cell(t, 1, c), "") << c;
    EXPECT_EQ(full.m_tableWidget->selectionMode(), QAbstractItemView::MultiSelection);

    MultiPathSelectionWidget brief("Roots", true, true);
    brief.setPaths({there});
    EXPECT_EQ(headers(*brief.m_table), (std::vector<std::string>{"Path", "Total size (GB)", "Free space (GB)"}));
}

TEST(MultiPathSelectionWidget, ButtonsEditTheList)
{
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/A", b = dir.path().toStdString() + "/B";
    MultiPathSelectionWidget w("Roots", true, true);
    QSignalSpy changed(&w, SIGNAL(changed()));
    // setPaths keeps the duplicate A, so there are three entries, and it sends no signal; changed
    // is for edits made through the buttons.
    w.setPaths({a, b, a});
    EXPECT_EQ(changed.count(), 0);

    w.removeSelectedPaths();  // nothing selected
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.m_paths.size(), 3u);

    // Selecting the first A removes both entries A.
    w.m_tableWidget->selectRow(0);
    testing::internal::CaptureStdout();
    // Removal goes by path and not by row: with row 0 selected, {A, B, A} becomes {B}. The two
    // entries removed make one changed signal, not two.
    w.m_btnRemoveSelected->click();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_paths, std::vector<std::string>{b});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(printed.find("MultiPathSelectionWidget::removeSelectedPaths() del " + a), std::string::npos);
    EXPECT_NE(printed.find("MultiPathSelectionWidget::removeSelectedPaths() keep " + b), std::string::npos);

    // A folder apart from the listed ones is added.
    QTemporaryDir other;
    Tarnwick::Test::ScriptedDialogsScope scope;
    // The answers are used in order: the first click gets the other folder, the second an empty
    // answer, which stands for a cancelled chooser.
    scope.dialogs->answers = {{other.path()}, {}};
    testing::internal::CaptureStdout();
    w.m_btnAdd->click();
    w.m_btnAdd->click();  // cancelled
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.dialogs->calls.at(0).caption, "Binary path");
    EXPECT_EQ(w.m_paths, (std::vector<std::string>{b, other.path().toStdString()}));
    // One signal came from the removal and one from the added folder; the cancelled chooser adds
    // none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(w.m_table->row_count(), 2);

    w.m_btnRemoveAll->click();
    EXPECT_TRUE(w.m_paths.empty());
    EXPECT_EQ(changed.count(), 3);
}

TEST(MultiPathSelectionWidget, IoTestDialogCancelAndRefusedSizes)
{
    QTemporaryDir dir;
    MultiPathSelectionWidget w("Roots", true, false);
    w.setPaths({dir.path().toStdString()});
    answerIoDialog(QString(), false);
    w.reload_table_speed_test();
    EXPECT_EQ(w.m_table->column_count(), 8) << "cancel shows the plain table";
    EXPECT_EQ(w.m_table->row_count(), 1);

    // A size that does not read or lies outside 1 to 100 GB is refused under
    // its label, with what was typed kept, and no test runs.
    for (const char* size : {"0", "abc", "101", "2.5"}) {
        // 0 and 101 lie just outside the range and "abc" is no number. 2.5 lies inside 1 to 100
        // but is refused too, as the size must be a whole number.
        SCOPED_TRACE(size);
        // A new scope for each size starts with no messages, so the count of one below belongs to
        // this size alone.
        Tarnwick::Test::ScriptedAskScope scope;
        QString kept;
        answerIoDialog(size, true, &kept);
        testing::internal::CaptureStdout();
        w.reload_table_speed_test();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(kept, size);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, "File size (GB)");
        // Eight columns are the plain table; a test that had run would have left eleven.
        EXPECT_EQ(w.m_table->column_count(), 8);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }

    w.setPaths({dir.path().toStdString() + "/missing"});
    answerIoDialog("1", true);  // nothing is written for a missing folder
    w.reload_table_speed_test();
    EXPECT_EQ(w.m_table->column_count(), 11);
    EXPECT_EQ(headers(*w.m_table).back(), "Random read (us)");
    ASSERT_EQ(w.m_table->row_count(), 1) << "a missing folder keeps its row";
    EXPECT_EQ(cell(*w.m_table, 0, "Creation time (ms)"), "Not measured: no folder " + w.m_paths[0]);
    EXPECT_EQ(cell(*w.m_table, 0, "Random read (us)"), "") << "no time is shown for a test that did not run";
}

// After an I/O test the rows are still the list's, so that the row selected
// is the path removed.
TEST(MultiPathSelectionWidget, RemovingAfterTheIoTestRemovesTheRowSelected)
{
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/A", b = dir.path().toStdString() + "/B";
    MultiPathSelectionWidget w("Roots", true, true);
    // Neither A nor B is created, so the I/O test has nothing to write and ends quickly. Both must
    // still keep their rows: if they were dropped, row numbers would no longer match positions in
    // m_paths.
    w.setPaths({a, b});
    answerIoDialog("1", true);
    w.reload_table_speed_test();
    ASSERT_EQ(w.m_table->row_count(), 2);
    EXPECT_EQ(cell(*w.m_table, 1, "Path"), b);
    w.m_tableWidget->selectRow(1);
    testing::internal::CaptureStdout();
    w.m_btnRemoveSelected->click();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_paths, std::vector<std::string>{a});
}

// Writes gigabytes into a temporary folder: opt-in.
TEST(MultiPathSelectionWidget, IoTestOfOneGigabyte)
{
    // Whether the variable is set is what counts, not its value, so even "0" turns the test on.
    // The skip leaves the test before the widget is built or a file written.
    if (!std::getenv("VELMORA_SLOW_TESTS")) GTEST_SKIP() << "writes 1 GB; set VELMORA_SLOW_TESTS=1";
    QTemporaryDir dir;
    MultiPathSelectionWidget w("Roots", true, true);
    w.setPaths({dir.path().toStdString()});
    answerIoDialog("1", true);
    w.reload_table_speed_test();
    ASSERT_EQ(w.m_table->row_count(), 1);
    EXPECT_NE(cell(*w.m_table, 0, "Creation time (ms)"), "0");
    // The test file must be gone again once the I/O test returns.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// "Add" refuses a folder that is one of the list, lies inside one (its
// Merges folder, say) or holds one, links resolved, saying why; a sibling
// whose name starts with a listed folder's is added.
TEST(MultiPathSelectionWidget, AFolderInsideOrHoldingAListedOneIsRefused)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/Root";
    // mkpath also creates Root and Merges on the way to M1. Root2 is the sibling that a plain
    // comparison of leading text would wrongly take for a folder inside Root.
    for (const QString& folder : {root + "/Merges/M1", dir.path() + "/Root2"}) ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(root, dir.path() + "/Link"));
    MultiPathSelectionWidget w("Roots", true, true);
    w.setPaths({root.toStdString()});
    QSignalSpy changed(&w, SIGNAL(changed()));
    const struct {
        QString chosen;
        QString said;  // empty: added
    } cases[] = {
        {root, "\"" + root + "\" is already listed as \"" + root + "\"."},
        {dir.path() + "/Link", "\"" + dir.path() + "/Link\" is already listed as \"" + root + "\"."},
        {root + "/Merges", "\"" + root + "/Merges\" lies inside \"" + root + "\", which is listed already."},
        {dir.path() + "/Link/Merges/M1",
         "\"" + dir.path() + "/Link/Merges/M1\" lies inside \"" + root + "\", which is listed already."},
        {dir.path(), "\"" + dir.path() + "\" holds \"" + root + "\", which is listed already."},
        {dir.path() + "/Root2", ""},
    };
    // The cases share one widget, so their order matters: Root2 comes last because it joins the
    // list, and until then Root is the one entry the messages can name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        Tarnwick::Test::ScriptedAskScope scope;
        scope.ask->answers = {{c.chosen}};
        const size_t before = w.m_paths.size();
        testing::internal::CaptureStdout();
        w.m_btnAdd->click();
        testing::internal::GetCapturedStdout();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(scope.ask->said.empty());
            EXPECT_EQ(w.m_paths.back(), c.chosen.toStdString());
            continue;
        }
        EXPECT_EQ(w.m_paths.size(), before);
        // Comparing the whole vector also checks that exactly one box was shown.
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Folder not added / " + c.said.toStdString()});
    }
    // A name through "..", which names no folder for certain (the name
    // before it may be a link), is not added, as no choice that is no
    // folder is.
    {
        Tarnwick::Test::ScriptedAskScope scope;
        // Shortened as plain text, this path would be Root itself.
        scope.ask->answers = {{root + "/Merges/../"}};
        const size_t before = w.m_paths.size();
        testing::internal::CaptureStdout();
        w.m_btnAdd->click();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_paths.size(), before);
    }
    // Of the seven choices above, Root2 is the one that changed the list; the six refused ones
    // must not signal.
    EXPECT_EQ(changed.count(), 1);
    Tarnwick::Test::screenshot(w, "folder_list_refusals", 900, 300);
}
