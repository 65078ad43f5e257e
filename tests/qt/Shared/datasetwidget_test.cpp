/*
 * Checks the widget that lists the datasets of a merge and lets the user point selected ones at
 * another data root. The tests build real folders in temporary directories: a record for the
 * merge, records for some datasets, and a Datasets.csv whose lines hold a dataset name and its
 * root. setMerge() loads these into the table, and selectPaths() takes the selected rows, asks for
 * a folder and rewrites the file. Scripted dialogs stand in for the user, and the file is read
 * back to see what was stored.
 */
#include "qt/Shared/datasetwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

void record(const QString& folder, const std::map<std::string, std::string>& values)
{
    // ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failure
    // here. It also requires the helper to return void.
    ASSERT_TRUE(QDir().mkpath(folder));
    auto store = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) store->value_set(k, v);
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of((folder + "/Description.file").toStdString()), store));
}

std::vector<std::string> column(Table& t, const char* name)
{
    std::vector<std::string> out;
    const int32_t c = t.column_index(name, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(t.getString(static_cast<uint64_t>(r), c));
    return out;
}

QString fileText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as "missing", which tells it apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("missing");
}

// Messages kept instead of shown.
struct Dialogs : Tarnwick::Test::ScriptedDialogs {
    void message(QWidget*, const QString& title, const QString& text) override { messages << title + "|" + text; }
    QStringList messages;
};

}  // namespace

TEST(DatasetWidget, ListsDatasetsAndMovesSelectedRows)
{
    QTemporaryDir a, b, c;
    const std::string root = a.path().toStdString(), other = b.path().toStdString();
    record(a.path() + "/Merges/M", {});
    // The three datasets differ on purpose: D1 has a record with a Sort value, D2 lies under the
    // other root with a record but no Sort, and D3 is named in the list without having a record.
    record(a.path() + "/Datasets/D1", {{"Sort", "Shot"}});
    record(b.path() + "/Datasets/D2", {});
    const QString csv = a.path() + "/Merges/M/Datasets.csv";
    {
        // The block closes the file, which flushes it to disk before the widget reads it.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("D1," + root + "\nD2," + other + "\nD3," + root + "\n").c_str());
    }

    DatasetWidget w;
    EXPECT_EQ(w.m_table->row_count(), 0) << "no merge given yet";
    w.setMerge(VelmoraAppData::data_root(root), "M");
    ASSERT_EQ(w.m_table->m_name, "Sub");
    EXPECT_EQ(w.m_tableWidget->columnCount(), 4);
    EXPECT_EQ(w.m_tableWidget->horizontalHeaderItem(1)->text(), "VelmoraData");
    EXPECT_EQ(column(*w.m_table, "Dataset"), (std::vector<std::string>{"D1", "D2", "D3"}));
    // A record without a Sort value shows "None", while a dataset without a record shows an empty
    // cell and "No" under "OK?". That one row is enough to turn the status to an error.
    EXPECT_EQ(column(*w.m_table, "Sort"), (std::vector<std::string>{"Shot", "None", ""}));
    EXPECT_EQ(column(*w.m_table, "OK?"), (std::vector<std::string>{"Yes", "Yes", "No"}));
    EXPECT_TRUE(w.m_status->text().contains("ERRORS"));
    EXPECT_TRUE(w.m_status->text().contains("red"));

    auto dialogs = std::make_shared<Dialogs>();
    AskUser::install(dialogs);
    QSignalSpy modified(&w, SIGNAL(pathsModified()));
    w.selectPaths();
    // With rows in the table but none selected, the user gets a message and no folder dialog
    // opens.
    EXPECT_EQ(dialogs->messages, QStringList{"Cannot change path|Select one or more datasets"});
    EXPECT_TRUE(dialogs->calls.empty());

    // Two cells of row 0 and one of row 2 move to the third root.
    w.m_tableWidget->item(0, 0)->setSelected(true);
    w.m_tableWidget->item(0, 3)->setSelected(true);
    w.m_tableWidget->item(2, 1)->setSelected(true);
    dialogs->answers = {{c.path()}};
    testing::internal::CaptureStdout();
    w.selectPaths();
    testing::internal::GetCapturedStdout();
    // The test keeps its own shared pointer, so the recorded calls can still be read after the
    // dialogs are uninstalled.
    AskUser::install(nullptr);
    EXPECT_EQ(dialogs->calls.at(0).caption, "Select VelmoraData path");
    const std::string third = c.path().toStdString();
    // D1 and D3 get the new root, D2 keeps its own, and the lines stay in order.
    EXPECT_EQ(fileText(csv).toStdString(), "D1," + third + "\nD2," + other + "\nD3," + third + "\n");
    // Two rows moved in one go give one signal, not one per row.
    EXPECT_EQ(modified.count(), 1);
    // D1 goes from "Yes" to "No" because the third root holds no dataset folders: the move changes
    // the stored path and copies no data. It also shows that the table was loaded again.
    EXPECT_EQ(column(*w.m_table, "OK?"), (std::vector<std::string>{"No", "Yes", "No"}));
}

TEST(DatasetWidget, MissingMergeAndCancelledFolderChangeNothing)
{
    QTemporaryDir a;
    const std::string root = a.path().toStdString();
    DatasetWidget w;
    w.setMerge(VelmoraAppData::data_root(root), "Nope");
    EXPECT_EQ(w.m_table->row_count(), 0);
    EXPECT_EQ(w.m_tableWidget->rowCount(), 0);
    // A merge that does not exist gives an empty table, and this is not reported as an error.
    EXPECT_FALSE(w.m_status->text().contains("ERRORS"));
    auto dialogs = std::make_shared<Dialogs>();
    AskUser::install(dialogs);
    w.selectPaths();  // an empty table: nothing asked
    EXPECT_TRUE(dialogs->messages.isEmpty());

    record(a.path() + "/Merges/M", {});
    const QString csv = a.path() + "/Merges/M/Datasets.csv";
    // QByteArray copies the characters, so the temporary string may end with this statement.
    const QByteArray before = ("D1," + root + "\n").c_str();
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    w.setMerge(VelmoraAppData::data_root(root), "M");
    w.m_tableWidget->item(0, 0)->setSelected(true);
    // The null string stands for a cancelled folder dialog, the other answer for a folder that
    // does not exist.
    for (const QString& answer : {QString(), a.path() + "/not-there"}) {
        dialogs->answers = {{answer}};
        testing::internal::CaptureStdout();
        w.selectPaths();
        testing::internal::GetCapturedStdout();
    }
    AskUser::install(nullptr);
    // Compared after both answers, so either of them changing the file would show.
    EXPECT_EQ(fileText(csv).toUtf8(), before);
}
