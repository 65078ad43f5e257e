/*
 * Checks file and folder selectors, as a box and as grid rows, by clicking their buttons while
 * scripted answers replace the dialogs. An answer goes into the path field and is signalled by
 * valueChanged; an empty one changes nothing. The recorded calls show which kind of dialog was
 * asked for. In folder mode the box also stores its path in the application defaults, where the
 * next selector finds it.
 */
#include "qt/Shared/fileselectorwidget.h"

#include "qt/Shared/tools_path.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::ScriptedDialogsScope;

namespace {

// Googletest allows one stdout capture at a time, so SetUp and TearDown must stay paired. The
// scope is a member, so the scripted dialogs are in place before SetUp and until after TearDown.
class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        Tools_Path::currentPath().m_currentPath = "/start";
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
    ScriptedDialogsScope scope;
};

}  // namespace

TEST_F(FileSelectorTest, BoxFolderModeStoresTheFolderInTheDefaults)
{
    QTemporaryDir dir;
    FileSelectorWidget first("Home folder", false);
    QSignalSpy changed(&first, &FileSelectorWidget::valueChanged);
    EXPECT_FALSE(first.m_lePath->isEnabled());

    scope.dialogs->answers = {{}};
    first.m_button->click();
    EXPECT_EQ(changed.count(), 0);

    scope.dialogs->answers = {{dir.path()}};
    first.m_button->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(first.m_lePath->text(), dir.path());
    EXPECT_EQ(scope.dialogs->calls.back().kind, "folder");
    EXPECT_EQ(scope.dialogs->calls.back().caption, "Home folder");

    // On disk, and the next selector starts there.
    VelmoraAppData& app = VelmoraAppData::instance();
    // Read from the file and not through the app object, to show that the value reached the disk.
    QFile file(QString::fromStdString(app.defaults_file_path().text()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("BrellinHome"));
    EXPECT_TRUE(bytes.contains(dir.path().toUtf8()));
    FileSelectorWidget second("Home folder", false);
    EXPECT_EQ(second.m_lePath->text(), dir.path());
}

TEST_F(FileSelectorTest, BoxFileModeOpensOrSavesAndStoresNothing)
{
    FileSelectorWidget box("Input", true);
    // What a new box starts with; compared at the end to show that neither pick was stored.
    const QString before = box.m_lePath->text();
    scope.dialogs->answers = {{"/data/a.txt"}, {"/data/b.txt"}};
    box.m_button->click();
    EXPECT_EQ(scope.dialogs->calls.back().kind, "open");
    EXPECT_EQ(scope.dialogs->calls.back().filter, "");
    EXPECT_EQ(box.m_lePath->text(), "/data/a.txt");
    // The flag takes effect at the next click, so the same box turns from an open dialog to a save
    // dialog.
    box.m_openFile = false;
    box.m_button->click();
    EXPECT_EQ(scope.dialogs->calls.back().kind, "save");
    EXPECT_EQ(box.m_lePath->text(), "/data/b.txt");
    FileSelectorWidget next("Input", true);
    EXPECT_EQ(next.m_lePath->text(), before);
}

TEST_F(FileSelectorTest, GridRows)
{
    GridLayoutGroupBox group("Files");
    FileSelectorWidget_Grid segy(&group, 0, "SEG-Y file", true);
    segy.m_filter = "SEGY (*.segy, *.sgy);; All files (*.*)";
    EXPECT_EQ(segy.m_button->toolTip(), "Select file");
    EXPECT_EQ(segy.m_label, nullptr);
    EXPECT_FALSE(segy.m_lePath->isEnabled());
    QSignalSpy changed(&segy, &FileSelectorWidget_Grid::valueChanged);
    scope.dialogs->answers = {{"/data/line.sgy"}, {}};
    segy.m_button->click();
    EXPECT_EQ(scope.dialogs->calls.back().filter, segy.m_filter);
    EXPECT_EQ(segy.text(), "/data/line.sgy");
    segy.m_button->click();
    EXPECT_EQ(segy.text(), "/data/line.sgy");
    // Two clicks but one signal, because the second answer was empty.
    EXPECT_EQ(changed.count(), 1);

    GridLayoutWidget grid;
    FileSelectorWidget_Grid out(&grid, 1, "Output", true);
    out.m_openFile = false;
    // The suffix is added when missing and not doubled: /data/out and /data/out.csv both end as
    // /data/out.csv.
    out.m_suffix = "csv";
    ASSERT_NE(out.m_label, nullptr);
    EXPECT_TRUE(out.m_lePath->isReadOnly());
    scope.dialogs->answers = {{"/data/out"}, {"/data/out.csv"}};
    out.m_button->click();
    EXPECT_EQ(out.text(), "/data/out.csv");
    out.m_button->click();
    EXPECT_EQ(out.text(), "/data/out.csv");

    FileSelectorWidget_Grid folder(&grid, 2, "Folder", false);
    EXPECT_EQ(folder.m_button->toolTip(), "Select path");

    // Shown first because isVisible() is false for children of a hidden window, and the checks
    // below would then pass even if setVisible did nothing.
    group.show();
    segy.setVisible(false);
    EXPECT_FALSE(segy.m_lePath->isVisible());
    EXPECT_FALSE(segy.m_button->isVisible());
}

TEST_F(FileSelectorTest, RowsAsAUserSeesThem)
{
    GridLayoutGroupBox group("Input and output");
    FileSelectorWidget_Grid in(&group, 0, "SEG-Y file", true);
    FileSelectorWidget_Grid out(&group, 1, "Output folder", false);
    in.m_lePath->setText("/data/survey/line_07.sgy");
    out.m_lePath->setText("/data/survey/out");
    group.resize(520, 110);
    group.show();
    // Lets pending show and layout events run before the image is grabbed and the geometry is
    // compared.
    QApplication::processEvents();
    const QImage image = group.grab().toImage();
    if (const char* dir = std::getenv("VELMORA_SAVE_DRAWINGS"))
        image.save(QDir(dir).filePath("f71-file-selector.png"));
    // The buttons show their icons, right of the paths.
    EXPECT_FALSE(in.m_button->icon().pixmap(16, 16).isNull());
    EXPECT_GT(in.m_button->geometry().left(), in.m_lePath->geometry().right());
}
