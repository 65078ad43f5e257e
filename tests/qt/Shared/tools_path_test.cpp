/*
 * Checks the file and folder dialogs that remember the last used folder, with scripted answers in
 * place of real dialogs. A choice flows from the scripted answer through Tools_Path into its
 * process-wide current path and the stored setting, and the next dialog opens there. The fixture
 * resets that path before each of its tests. The start in the home folder needs an untouched
 * process, so it is tested in a child.
 */
#include "qt/Shared/tools_path.h"

#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::ScriptedDialogsScope;

namespace {

QString storedPath()
{
    // Reads through a settings object of its own, synced first, so the result is what was stored
    // and not the path held in memory.
    QSettings settings;
    settings.sync();
    return settings.value("CurrentPath").toString();
}

// The scope is a member, so the scripted dialogs are installed before SetUp runs and taken out
// after TearDown.
class ToolsPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        // The current path outlives a single test, so without this reset a test would start in the
        // folder the last one chose.
        Tools_Path::currentPath().m_currentPath = "/start";
    }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
    ScriptedDialogsScope scope;
};

}  // namespace

// Runs only in the child process started by the next test and is skipped elsewhere, because other
// tests may already have set the current path. The setting is filled with another folder first to
// show that it does not decide where the dialog opens.
TEST(ToolsPathChild, FirstDialogOpensInHomeWhateverTheSettingHolds)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP();
    {
        QSettings settings;
        settings.setValue("CurrentPath", "/somewhere/else");
        settings.sync();
    }
    ScriptedDialogsScope scope;
    Tools_Path::getOpenFileName(nullptr, "Open", "csv");
    ASSERT_EQ(scope.dialogs->calls.size(), 1u);
    EXPECT_EQ(scope.dialogs->calls[0].folder, QDir::homePath());
    // A skipped test also ends with exit code 0; this mark lets the parent tell that the checks
    // above were really reached.
    std::cout << "HOME-OK" << std::endl;
}

TEST(ToolsPath, NewProcessStartsInHome)
{
    const Tarnwick::Test::ChildResult child = Tarnwick::Test::runSelf("ToolsPathChild.*");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("HOME-OK"), std::string::npos) << child.output;
}

TEST_F(ToolsPathTest, FiltersByDialogAndExtension)
{
    struct Case {
        const char* dialog;
        const char* extension;
        const char* filter;
    };
    // Filters are compared exactly, spaces included. An extension is matched by case, so "CSV" is
    // passed on as a filter of its own, as is any full filter text when opening. Saving with "txt"
    // or no extension gives an empty filter.
    const Case cases[] = {
        {"open", "csv", "CSV file (*.csv)"},
        {"open", "png", "PNG file (*.png) "},
        {"open", "sgy", "SEGY file (*.sgy *.segy);;All files (*.*)"},
        {"open", "CSV", "CSV"},
        {"open", "Tables (*.tab)", "Tables (*.tab)"},
        {"openMany", "csv", "CSV file (*.csv) ;; All files (*.*)"},
        {"openMany", "sgy", "SEGY files (*.sgy *.segy) ;; All files (*.*)"},
        {"openMany", "Any (*)", "Any (*)"},
        {"save", "csv", "CSV file (*.csv) ;; All files (*.*)"},
        {"save", "png", "PNG file (*.png) "},
        {"save", "sgy", "SEGY file (*.sgy *.segy) ;; All files (*.*)"},
        {"save", "txt", ""},
        {"save", "", ""},
    };
    for (const Case& c : cases) {
        // Dropping the earlier calls makes calls[0] the one of this case. No answers are scripted,
        // so each dialog is cancelled and the folder remains "/start".
        scope.dialogs->calls.clear();
        const QString kind = c.dialog;
        if (kind == "open") Tools_Path::getOpenFileName(nullptr, "Caption", c.extension);
        if (kind == "openMany") Tools_Path::getOpenFileNames(nullptr, "Caption", c.extension);
        if (kind == "save") Tools_Path::getSaveFileName(nullptr, "Caption", c.extension);
        ASSERT_EQ(scope.dialogs->calls.size(), 1u);
        EXPECT_EQ(scope.dialogs->calls[0].kind, kind);
        EXPECT_EQ(scope.dialogs->calls[0].caption, "Caption");
        EXPECT_EQ(scope.dialogs->calls[0].folder, "/start");
        EXPECT_EQ(scope.dialogs->calls[0].filter, c.filter) << c.dialog << " " << c.extension;
    }
}

TEST_F(ToolsPathTest, ChosenFileFolderIsRememberedAndStored)
{
    // The first dialog gets the file, the second an empty answer, which counts as a cancel.
    scope.dialogs->answers = {{"/data/run1/shots.csv"}, {}};
    EXPECT_EQ(Tools_Path::getOpenFileName(nullptr, "Open", "csv"), "/data/run1/shots.csv");
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, "/data/run1");
    EXPECT_EQ(storedPath(), "/data/run1");
    // A cancel keeps the folder; the next dialog starts there.
    EXPECT_EQ(Tools_Path::getOpenFileName(nullptr, "Open", "csv"), "");
    EXPECT_EQ(scope.dialogs->calls[1].folder, "/data/run1");

    // Several files: the first one's folder.
    scope.dialogs->answers = {{"/a/one.sgy", "/b/two.sgy", "/c/three.sgy"}};
    EXPECT_EQ(Tools_Path::getOpenFileNames(nullptr, "Open", "sgy").size(), 3);
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, "/a");

    // A path whose only "/" is the first character changes nothing.
    scope.dialogs->answers = {{"/root.csv"}};
    Tools_Path::getOpenFileName(nullptr, "Open", "csv");
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, "/a");
}

TEST_F(ToolsPathTest, SaveAppliesTheExtension)
{
    struct Case {
        const char* typed;
        const char* extension;
        const char* returned;
    };
    // A different extension is replaced, not added to: "out.txt" becomes "out.csv". "txt" is
    // applied although it has no filter, and an empty extension leaves the path alone.
    const Case cases[] = {
        {"/data/out", "csv", "/data/out.csv"},
        {"/data/out.txt", "csv", "/data/out.csv"},
        {"/data/out.csv", "csv", "/data/out.csv"},
        {"/data/out", "txt", "/data/out.txt"},
        {"/data/out.dat", "", "/data/out.dat"},
    };
    for (const Case& c : cases) {
        scope.dialogs->answers = {{c.typed}};
        EXPECT_EQ(Tools_Path::getSaveFileName(nullptr, "Save", c.extension), c.returned) << c.typed;
    }
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, "/data");
    scope.dialogs->answers = {{}};
    EXPECT_EQ(Tools_Path::getSaveFileName(nullptr, "Save", "csv"), "");
    // Without applying it the path stays as chosen; the filter is the same.
    scope.dialogs->answers = {{"/data/out"}};
    EXPECT_EQ(Tools_Path::getSaveFileName(nullptr, "Save", "csv", false), "/data/out");
    EXPECT_EQ(scope.dialogs->calls.back().filter, "CSV file (*.csv) ;; All files (*.*)");
}

TEST_F(ToolsPathTest, FolderMustExist)
{
    QTemporaryDir dir;
    // An existing folder, a missing one and a cancel, in that order. The chosen folder itself is
    // remembered, not its parent; the last two both return an empty path and leave the first
    // choice in place.
    scope.dialogs->answers = {{dir.path()}, {dir.path() + "/missing"}, {}};
    EXPECT_EQ(Tools_Path::getPath("Pick a folder"), dir.path());
    EXPECT_EQ(scope.dialogs->calls[0].kind, "folder");
    EXPECT_EQ(scope.dialogs->calls[0].caption, "Pick a folder");
    EXPECT_EQ(scope.dialogs->calls[0].folder, "/start");
    EXPECT_EQ(storedPath(), dir.path());
    EXPECT_EQ(Tools_Path::getPath("Pick"), "");
    EXPECT_EQ(Tools_Path::getPath("Pick"), "");
    EXPECT_EQ(Tools_Path::currentPath().m_currentPath, dir.path());
}
