#include "qt/Segy/segywidget_stackcomparison.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/grid3d.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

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
    w.set_entry_file(0, good);
    w.set_entry_file(1, junk);
    w.set_entry_file(2, dir.filePath("missing.sgy").toStdString());
    w.set_entry_file(-1, good);
    w.set_entry_file(6, good);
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
    w.rescan();
    EXPECT_EQ(plain(w.m_dictionaryStatus), "Segy dictionary OK");
    const auto& e = *w.m_entries[0];
    EXPECT_TRUE(e.m_valid);
    EXPECT_EQ(plain(e.m_statusLabel), "Grid OK");
    EXPECT_TRUE(e.m_chkVisible->isEnabled() && e.m_chkVisible->isChecked() && e.m_radSelected->isEnabled());
    EXPECT_EQ(e.m_grid->inlineCount(), 3);
    EXPECT_EQ(e.m_grid->crosslineCount(), 4);
    for (int i = 1; i < 6; ++i) {
        EXPECT_FALSE(w.m_entries[static_cast<size_t>(i)]->m_valid);
        EXPECT_EQ(plain(w.m_entries[static_cast<size_t>(i)]->m_statusLabel), "") << "a row without a file";
    }
}
