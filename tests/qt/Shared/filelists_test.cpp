/*
 * Drives two file list widgets with scripted dialog answers and checks the list, the table, the
 * status text and the signals that follow. The answers are queued before handleAdd, which takes
 * one per call. The SEG-Y test writes real files and a header dictionary to a temporary folder,
 * then changes files, scan count and dictionary in turn on one widget, so each step starts from
 * the state the last one left.
 */
#include "qt/Shared/filelists.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// `shots` x `stations` traces, ordered by shot or by station.
std::string segyFile(const QTemporaryDir& dir, const char* name, int shots, int stations, bool byShot)
{
    // The outer loop runs over the sort key. Station order with 10 shots therefore gives shot and
    // station (1, 1), (2, 1) up to (10, 1), then (1, 2).
    std::vector<SegyWords> words;
    for (int a = 1; a <= (byShot ? shots : stations); ++a)
        for (int b = 1; b <= (byShot ? stations : shots); ++b)
            words.push_back(byShot ? prestackTrace(a, b) : prestackTrace(b, a));
    return savedAt(dir.filePath(name).toStdString(), segyBytes(words, 1));
}

std::string cell(Table& t, uint64_t row, const char* column) { return t.getString(row, t.column_index(column, -1)); }

// The installed dialogs are global, so TearDown takes them out again; otherwise one test's answers
// would reach the next.
class FileLists : public ::testing::Test {
protected:
    void SetUp() override { AskUser::install(m_dialogs); }
    void TearDown() override { AskUser::install(nullptr); }
    std::shared_ptr<ScriptedDialogs> m_dialogs = std::make_shared<ScriptedDialogs>();
};

}  // namespace

TEST_F(FileLists, NamesOnceIgnoringCaseAndCancelStillSignals)
{
    MultiFileSelectionWidget w("Files");
    QSignalSpy changed(&w, SIGNAL(valueChanged(QWidget*)));
    // The second answer repeats a.sgy in another case and holds c.txt twice, so it adds one name,
    // and the first spelling is the one kept. The empty list stands for a cancelled dialog.
    m_dialogs->answers = {{"/d/A.SGY", "/d/b.txt"}, {"/d/a.sgy", "/d/c.txt", "/d/C.TXT"}, QStringList()};
    w.handleAdd();
    w.handleAdd();
    w.handleAdd();  // cancelled
    EXPECT_EQ(w.selectedFiles(), (std::vector<std::string>{"/d/A.SGY", "/d/b.txt", "/d/c.txt"}));
    EXPECT_EQ(w.m_list->count(), 3);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(m_dialogs->calls.front().caption, "Select files");

    w.m_selectFiles = false;
    m_dialogs->answers = {{"/x"}, {"/data/bin"}};
    w.handleAdd();  // too short: nothing, no signal
    w.handleAdd();
    EXPECT_EQ(w.m_files.back(), "/data/bin");
    // Only the second of the two calls signalled, which takes the count from 3 to 4.
    EXPECT_EQ(changed.count(), 4);
    w.handleClear();
    EXPECT_EQ(w.m_list->count(), 0);
}

TEST_F(FileLists, SegyScan)
{
    QTemporaryDir dir;
    const std::string dictionary = dir.filePath("pre.segy_csv").toStdString();
    // Written before the scan, which needs the header map to name a sort order.
    ASSERT_TRUE(prestackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
    const std::string a = segyFile(dir, "a.sgy", 10, 60, true);   // 600 traces
    const std::string b = segyFile(dir, "b.sgy", 2, 317, true);   // 634 traces
    const std::string c = segyFile(dir, "c.sgy", 10, 12, false);  // station order
    const std::string text = dir.filePath("notes.txt").toStdString();
    writeBytes(text, std::vector<uint8_t>(100, 'x'));

    MultiSegyFileSelectionWidget w("SEG-Y files");
    w.m_dictionaryFile = VelmoraAppData::root_path_of(dictionary);
    m_dialogs->answers = {{QString::fromStdString(a), QString::fromStdString(b)}};
    w.handleAdd();
    ASSERT_EQ(w.m_table->row_count(), 2);
    EXPECT_EQ(cell(*w.m_table, 0, "Sort"), "Shot");
    EXPECT_EQ(cell(*w.m_table, 1, "Trace count"), "634");
    EXPECT_EQ(cell(*w.m_table, 0, "Sample interval (ms)"), "2.000000");
    EXPECT_EQ(cell(*w.m_table, 0, "Trace length (ms)"), "2.000000");
    // 600 traces from a.sgy and 634 from b.sgy.
    EXPECT_EQ(w.m_totalTraces, 1234);
    EXPECT_TRUE(w.m_sortValid);
    EXPECT_TRUE(w.m_status->text().contains("Shot sort ----- 1,234 traces"));
    EXPECT_TRUE(w.m_status->text().contains("blue"));

    m_dialogs->answers = {{QString::fromStdString(c)}};
    w.handleAdd();
    // The two shot-sorted files are still in the list, so adding a station-sorted one makes the
    // order inconsistent.
    EXPECT_FALSE(w.m_sortValid);
    EXPECT_TRUE(w.m_status->text().contains("Sort order invalid or inconsistent"));

    // The scan count, clamped and written back.
    w.m_leScanCount->setText("500");
    w.reloadWidget();
    // 500 is raised to 1000, while text that is no number gives 100000.
    EXPECT_EQ(w.m_leScanCount->text(), "1000");
    w.m_leScanCount->setText("abc");
    w.reloadWidget();
    EXPECT_EQ(w.m_leScanCount->text(), "100000");

    // A file that is not SEG-Y: marked, nothing reported, empty status.
    Reports reports;
    w.handleClear();
    m_dialogs->answers = {{QString::fromStdString(text)}};
    w.handleAdd();
    // The refused file still gets a row, which shows the user which one it was.
    EXPECT_EQ(cell(*w.m_table, 0, "Trace count"), "NOT VALID!!!!");
    EXPECT_TRUE(w.m_status->text().isEmpty());
    EXPECT_TRUE(reports.messages().empty());

    // Without a dictionary no order is named.
    w.m_dictionaryFile = RootPath();
    w.handleClear();
    m_dialogs->answers = {{QString::fromStdString(a)}};
    w.handleAdd();
    EXPECT_EQ(cell(*w.m_table, 0, "Sort"), "");
    EXPECT_TRUE(w.m_status->text().contains("a.sgy: No header map chosen: choose the header map of these files"))
        << w.m_status->text().toStdString();
    EXPECT_FALSE(w.m_status->text().contains("Sort order"));

    // A map whose positions lie in bytes of 0: which field, which bytes.
    auto zero = prestackDictionary();
    // Positions here count from 0, while the message counts bytes from 1: an Int32 at 200 covers
    // bytes 201 to 204, one at 204 covers 205 to 208.
    zero->addEntry("Station", "Easting", 200, SegyType::Int32, SegyType::Float64, 0, 0);
    zero->addEntry("Station", "Northing", 204, SegyType::Int32, SegyType::Float64, 0, 0);
    ASSERT_TRUE(zero->writeFile(VelmoraAppData::root_path_of(dictionary)));
    w.m_dictionaryFile = VelmoraAppData::root_path_of(dictionary);
    // a.sgy is still in the list from the step before, so the reload scans its 600 traces again
    // with the new map.
    w.reloadWidget();
    EXPECT_TRUE(w.m_status->text().contains("a.sgy: Station Easting (bytes 201-204) and Station Northing (bytes "
                                            "205-208) read 0 in every one of the first 600 traces"))
        << w.m_status->text().toStdString();
    EXPECT_EQ(w.m_mapMisfit.isEmpty(), false);
}
