/*
 * Checks the window that compares up to six stacked volumes, one per row. set_entry_file judges a
 * row's file at once, and rescan judges the rows again with the dictionary shared with the caller.
 * Rows that are valid and ticked form m_visible, from which the arrow keys choose m_selected. A
 * map click sets the bin whose inline or crossline section is displayed. The tests call the
 * handlers directly, after filling in the coordinates or the key they read.
 */
#include "qt/Segy/segywidget_stackcomparison.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The labels hold rich text, so the markup is removed before comparing. Checks of the colour use
// the label's own text instead.
std::string plain(const QLabel* label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().toStdString();
}

}  // namespace

TEST(SegyWidget_StackComparison, EntriesShowTheirFilesAndARescanReadsTheSharedDictionary)
{
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.sgy").toStdString();
    ASSERT_TRUE(writeStack(good, 3, 4));
    const std::string junk = dir.filePath("junk.sgy").toStdString();
    {
        QFile f(QString::fromStdString(junk));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a seismic file");
    }
    // The test keeps its own pointer to this dictionary, so that it can fill it later while the
    // window holds the same object.
    auto dictionary = std::make_shared<SegyDictionary>();
    SegyWidget_StackComparison w(dictionary);
    ASSERT_EQ(w.m_entries.size(), 6u);
    EXPECT_EQ(w.orientation(), Qt::Vertical);
    for (const auto& e : w.m_entries) {
        EXPECT_EQ(plain(e->m_statusLabel), "SEGY not valid");
        EXPECT_EQ(plain(e->m_fileLabel), "");
        EXPECT_FALSE(e->m_chkVisible->isEnabled() || e->m_radSelected->isEnabled());
    }
    EXPECT_EQ(w.m_dictionaryStatus->text(), " ");

    const Reports reports;
    w.set_entry_file(0, VelmoraAppData::root_path_of(good));
    w.set_entry_file(1, VelmoraAppData::root_path_of(junk));
    w.set_entry_file(2, VelmoraAppData::root_path_of(dir.filePath("missing.sgy").toStdString()));
    // -1 and 6 are the nearest indices outside the six rows.
    w.set_entry_file(-1, VelmoraAppData::root_path_of(good));
    w.set_entry_file(6, VelmoraAppData::root_path_of(good));
    EXPECT_TRUE(reports.messages().empty()) << "files are judged in the window, not reported";
    EXPECT_EQ(plain(w.m_entries[0]->m_fileLabel), good);
    EXPECT_TRUE(w.m_entries[0]->m_fileLabel->text().contains("blue"));
    for (int i : {1, 2}) {
        EXPECT_EQ(plain(w.m_entries[static_cast<size_t>(i)]->m_fileLabel), "Not a valid SEGY file");
        EXPECT_TRUE(w.m_entries[static_cast<size_t>(i)]->m_fileLabel->text().contains("red"));
    }
    EXPECT_EQ(plain(w.m_entries[5]->m_fileLabel), "") << "indices outside 0..5 are ignored";
    // The empty dictionary has no post-stack entries: the grid cannot be made.
    EXPECT_FALSE(w.m_entries[0]->m_valid);
    EXPECT_EQ(plain(w.m_entries[0]->m_statusLabel), "Bad header map");

    w.rescan();
    EXPECT_EQ(plain(w.m_dictionaryStatus), "Segy dictionary does not have poststack entries");
    // The caller reloads the shared dictionary; the next rescan reads it.
    *dictionary = *stackDictionary();
    // The entries were assigned into the shared object, so row 0 becomes valid without its file
    // being set again.
    w.rescan();
    EXPECT_EQ(plain(w.m_dictionaryStatus), "Segy dictionary OK");
    const auto& e = *w.m_entries[0];
    EXPECT_TRUE(e.m_valid);
    EXPECT_EQ(plain(e.m_statusLabel), "Grid OK");
    EXPECT_TRUE(e.m_chkVisible->isEnabled() && e.m_chkVisible->isChecked() && e.m_radSelected->isEnabled());
    EXPECT_EQ(e.m_grid->inlineCount(), 3);
    EXPECT_EQ(e.m_grid->crosslineCount(), 4);
    // Rows 1 and 2 were given a junk and a missing file. After the rescan they look like rows 3 to
    // 5, which never had one: invalid and with a blank status.
    for (int i = 1; i < 6; ++i) {
        EXPECT_FALSE(w.m_entries[static_cast<size_t>(i)]->m_valid);
        EXPECT_EQ(plain(w.m_entries[static_cast<size_t>(i)]->m_statusLabel), "") << "a row without a file";
    }
}

// Five rows: three volumes (3 x 4 bins), a junk file and an empty row; the
// third volume's "Visible" box is cleared. A click picks inline 2 and
// crossline 3; the arrow keys step over invalid and hidden rows and stop at
// the ends.
TEST(SegyWidget_StackComparison, ClickSectionsAndArrowKeysSkipHiddenAndInvalidRows)
{
    QTemporaryDir dir;
    std::vector<std::string> files;
    for (const char* name : {"a.sgy", "b.sgy", "c.sgy"}) {
        files.push_back(dir.filePath(name).toStdString());
        ASSERT_TRUE(writeStack(files.back(), 3, 4));
    }
    const std::string junk = dir.filePath("junk.sgy").toStdString();
    {
        QFile f(QString::fromStdString(junk));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a seismic file");
    }
    SegyWidget_StackComparison w(stackDictionary());
    // Output printed while the files load is captured here; the capture must be ended by
    // GetCapturedStdout below.
    testing::internal::CaptureStdout();
    w.set_entry_file(0, VelmoraAppData::root_path_of(files[0]));
    w.set_entry_file(1, VelmoraAppData::root_path_of(junk));
    w.set_entry_file(2, VelmoraAppData::root_path_of(files[1]));
    w.set_entry_file(4, VelmoraAppData::root_path_of(files[2]));
    w.refresh(false);
    testing::internal::GetCapturedStdout();
    // The list holds row numbers, not positions among the volumes: row 1 is junk, rows 3 and 5 are
    // empty.
    EXPECT_EQ(w.m_visible, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(w.m_selected, 0);
    // Before any click the sections are those of inline 0 and crossline 0: empty here.
    EXPECT_EQ(w.m_displayed->traceCount(), 0);

    // Bin (2, 3) lies at (20, 60).
    w.m_mapClickUIH->WorldX = 20.4;
    // The click misses the bin's centre by 0.4 and 1.0, so the window has to look for the closest
    // bin.
    w.m_mapClickUIH->WorldY = 59.0;
    w.handleMapLeftClick(w.m_mapClickUIH.get());
    EXPECT_EQ(plain(w.m_selectedInline), "2");
    EXPECT_EQ(plain(w.m_selectedCrossline), "3");
    ASSERT_EQ(w.m_displayed->traceCount(), 4) << "the inline section holds the inline's 4 crosslines";
    // Changing the plane rebuilds the section at once for the bin already picked.
    w.m_plane->setCurrentIndex(1);
    EXPECT_EQ(w.m_displayed->traceCount(), 3) << "the crossline section holds its 3 inlines";
    EXPECT_EQ(w.m_wiggles->m_axisColumn, "Inline");
    w.m_plane->setCurrentIndex(0);

    // click() also emits the clicked signal, as a user's click does; setChecked() would emit only
    // toggled.
    w.m_entries[4]->m_chkVisible->click();  // hidden
    EXPECT_EQ(w.m_visible, (std::vector<int>{0, 2}));
    // Each step starts from the row the one before left selected. Up stays at the first row, Right
    // jumps over the junk row 1 to 2, Down finds only the empty row 3 and the hidden row 4 and
    // stays, Left returns to 0, and another key changes nothing.
    const struct {
        int key;
        int selected;
    } steps[] = {{Qt::Key_Up, 0}, {Qt::Key_Right, 2}, {Qt::Key_Down, 2}, {Qt::Key_Left, 0}, {Qt::Key_A, 0}};
    for (const auto& s : steps) {
        w.m_keyUIH->Key = s.key;
        w.handleKeyClick(w.m_keyUIH.get());
        EXPECT_EQ(w.m_selected, s.selected) << s.key;
        // The volumes sit in rows 0 and 2 but are files 0 and 1, so the row is translated.
        EXPECT_EQ(w.m_sectionLabel->text().toStdString(), files[s.selected == 0 ? 0 : 1]);
    }

    // Wiggle options: unreadable numbers take the default, others are clamped and written back.
    const struct {
        const char* typed;
        float overlap;
        const char* shown;
    } overlaps[] = {{"abc", 1.5f, "1.5"}, {"50", 20.0f, "20"}, {"0.1", 0.5f, "0.5"}, {"3", 3.0f, "3"}};
    for (const auto& o : overlaps) {
        w.m_overlap->setText(o.typed);
        // Setting the text in code does not count as finished editing, so the handler is called by
        // hand.
        w.handle_radio();
        EXPECT_FLOAT_EQ(w.m_wiggles->m_overlap, o.overlap) << o.typed;
        EXPECT_EQ(w.m_overlap->text().toStdString(), o.shown) << o.typed;
    }
}
