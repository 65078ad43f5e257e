/*
 * Scans a folder tree for LAS files and checks the parsers and the table of wells that result.
 * Names decide which files are tried, parsing decides which are kept, and each kept file gives one
 * row. A second scan with the same manager shows that results are replaced, not added to.
 */
#include "data/WellLog/welllogmanager.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/WellLog/welllogparser.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Strings = std::vector<std::string>;

namespace {

// The header has no API line, which lets the test see what the table shows for a missing
// parameter.
Strings las(const std::string& uwi)
{
    return {"~V", "VERS.  2.0 : version", "~W", "UWI.  " + uwi + " : id", "STRT.M 100.0000 : start",
            "~C", "DEPT.M  : depth", "~A", "100"};
}

}  // namespace

TEST(WellLogManager, ScansTheTreeOnceInOrder)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/root";
    auto& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root + "/sub")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/A.LAS"), las("A")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/.x.las"), las("hidden")));
    // The name has no dot but ends in "las", and that is enough to be tried; upper and lower case
    // do not matter either, as A.LAS and b.Las show.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/atlas"), las("T")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/notes.txt"), las("N")));
    // The name fits but there is no data section, so the file is tried and then dropped.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/broken.las"), {"~V", "~W"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root + "/sub/b.Las"), las("B")));
    // A link back to the root must not make the scan go round.
    ASSERT_TRUE(QFile::link(QString::fromStdString(root), QString::fromStdString(root + "/sub/loop")));

    WellLogManager m;
    testing::internal::CaptureStdout();
    m.setPath(VelmoraAppData::root_path_of(root));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m.Valid);
    // The hidden file, notes.txt and broken.las are left out. Following the link would have found
    // A.LAS and the others again.
    ASSERT_EQ(m.Parsers.size(), 3u);
    const auto& w = *m.Wells;
    Strings columns;
    for (int32_t c = 0; c < w.column_count(); ++c) columns.push_back(w.column_name(c));
    // The order matters below, where columns are read by number: 0 is UWI, 1 is API, 6 is STRT and
    // 9 is FILE.
    EXPECT_EQ(columns, (Strings{"UWI", "API", "WELLX", "WELLY", "WELL", "EKB", "STRT", "STOP", "STEP", "FILE"}));
    ASSERT_EQ(w.row_count(), 3);
    Strings uwis, files;
    for (uint64_t r = 0; r < 3; ++r) {
        uwis.push_back(m.Wells->getString(r, 0));
        files.push_back(m.Wells->getString(r, 9));
    }
    // Files of a folder come before those of its subfolders, so B is last.
    EXPECT_EQ(uwis, (Strings{"A", "T", "B"}));
    EXPECT_EQ(files, (Strings{root + "/A.LAS", root + "/atlas", root + "/sub/b.Las"}));
    EXPECT_EQ(m.Wells->getString(0, 1), "?");
    // The text is taken over as written in the file; a number formatted anew would lose the zeros.
    EXPECT_EQ(m.Wells->getString(0, 6), "100.0000");

    // A rescan of a folder without LAS files discards everything.
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(dir.path().toStdString() + "/empty")));
    testing::internal::CaptureStdout();
    m.setPath(VelmoraAppData::root_path_of(dir.path().toStdString() + "/empty"));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m.Valid);
    EXPECT_TRUE(m.Parsers.empty());
    // The columns go as well as the rows, so code that reads the table by column number has to
    // check Valid or the counts first.
    EXPECT_EQ(m.Wells->column_count(), 0);
    EXPECT_EQ(m.Wells->row_count(), 0);
}
