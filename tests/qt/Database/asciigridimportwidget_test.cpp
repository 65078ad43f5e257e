/*
 * Drives one import widget through several small text files and compares its line list, corner
 * table and fitted grid with what was written. The files are saved in a temporary folder before
 * the widget is built; then a table of cases sets a path and a separator and triggers a read. The
 * widget is reused from case to case, so a count left over from the previous file shows as a
 * failure.
 */
#include "qt/Database/asciigridimportwidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

QStringList lines(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// horizontalHeaderItem returns null for a column without a header item, so the table must have
// named its columns before this is called.
QStringList headers(const SimpleTableWidget& table)
{
    QStringList out;
    for (int c = 0; c < table.columnCount(); ++c) out << table.horizontalHeaderItem(c)->text();
    return out;
}

}  // namespace

TEST(AsciiGridImportWidget, ShowsTheFileLinesAndTheCornersOfTheFittedGrid)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    const std::vector<std::string> corners = {"1,1,1000,2000", "11,1,1100,2000", "1,21,1000,2200",
                                              "11,21,1100,2200", "a fifth line"};
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/corners.csv"), corners));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/blanks.txt"),
                               {"1 1 -1000 2000", "11 1 -900 2000", "1 21 -1000 2200"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/two.csv"), {"1,1,1000,2000", "11,1,1100,2000"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/three_fields.csv"),
                               {"1,1,1000", "11,1,1100,2000", "1,21,1000,2200"}));

    AsciiGridImportWidget w;
    EXPECT_EQ(w.title(), "Import four corner ASCII grid file");
    EXPECT_EQ(w.m_comboSeparator->count(), 2);
    EXPECT_EQ(w.m_comboSeparator->currentText(), "comma");
    EXPECT_EQ(w.m_listLines->count(), 0);  // building read nothing

    struct Case {
        const char* file;
        int separator;
        int lineCount;
        int cornerRows;
    };
    // The list takes the file's lines whatever they hold, the table just those that serve as
    // corners. corners.csv split at blanks still lists 5 lines, but none has four fields, so its
    // corner rows drop from 4 to 0. three_fields.csv has three lines but two complete ones, and
    // like two.csv that is one short of a grid.
    for (const Case& c : {Case{"corners.csv", 0, 5, 4}, Case{"corners.csv", 1, 5, 0}, Case{"blanks.txt", 1, 3, 3},
                          Case{"two.csv", 0, 2, 0}, Case{"three_fields.csv", 0, 3, 0}, Case{"missing.csv", 0, 0, 0}}) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.separator));
        w.m_file->m_lePath->setText(QString::fromStdString(root + "/" + c.file));
        // Changing the separator rereads at once; otherwise the path's change does.
        if (w.m_comboSeparator->currentIndex() != c.separator) w.m_comboSeparator->setCurrentIndex(c.separator);
        else w.update();
        EXPECT_EQ(w.m_listLines->count(), c.lineCount);
        EXPECT_EQ(w.m_tableCorners->rowCount(), c.cornerRows);
    }

    // The last case read a missing file and left the list and table empty, so the four-corner file
    // is read again here.
    w.m_comboSeparator->setCurrentIndex(0);
    w.m_file->m_lePath->setText(QString::fromStdString(root + "/corners.csv"));
    w.update();
    EXPECT_EQ(lines(*w.m_listLines).join("|").toStdString(),
              "1,1,1000,2000|11,1,1100,2000|1,21,1000,2200|11,21,1100,2200|a fifth line");
    EXPECT_EQ(headers(*w.m_tableCorners), QStringList({"Inline", "Crossline", "CdpX", "CdpY", "Error"}));
    // Inline 11, Crossline 1 is the second line of the file, at CdpX 1100; the fit may miss it by
    // 0.01.
    EXPECT_TRUE(w.m_grid->cdpX(11, 1) > 1099.99 && w.m_grid->cdpX(11, 1) < 1100.01);
    // The negative eastings of the blank-separated file keep their sign.
    w.m_comboSeparator->setCurrentIndex(1);
    // The switch to blanks has just reread corners.csv, which gives no corners that way; the grid
    // checked below comes from this path and the update after it.
    w.m_file->m_lePath->setText(QString::fromStdString(root + "/blanks.txt"));
    w.update();
    EXPECT_NEAR(w.m_grid->cdpX(1, 1), -1000.0, 1e-6);
}
