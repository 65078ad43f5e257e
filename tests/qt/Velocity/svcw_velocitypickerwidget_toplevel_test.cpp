#include "qt/Velocity/svcw_velocitypickerwidget_toplevel.h"

#include "data/Seismic/segycmpmanager.h"
#include "data/Velocity/velocity_ic.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Segy/svcw_shareddata.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include <memory>
#include <string>

namespace Tarnwick::Test {
namespace {

class VelocityAnalysisWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = VelmoraAppData::instance().velmoraPath().text();
        ASSERT_FALSE(m_root.empty());
        ASSERT_TRUE(m_dir.isValid());
        m_segy = m_dir.path().toStdString() + "/cmp.sgy";
        m_dict = m_dir.path().toStdString() + "/cmp.segy_csv";
        ASSERT_TRUE(writeHyperbolaCmp(m_segy, m_dict));
        ErrorReporter::instance().resetCount();
    }

    void record(const std::string& name, const std::string& root, bool isNew)
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("Velocity_Name", name);
        r->value_set("VelmoraPath", root);
        r->value_set_bool("new", isNew);
        r->value_set("segy", m_segy);
        r->value_set("dict", m_dict);
        ASSERT_TRUE(VelmoraAppData::instance().executionData_Save(r));
    }

    std::unique_ptr<SVCW_VelocityPickerWidget_TopLevel> open(std::string* printed = nullptr)
    {
        testing::internal::CaptureStdout();
        auto w = std::make_unique<SVCW_VelocityPickerWidget_TopLevel>();
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return w;
    }

    static QByteArray bytes(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::string m_root;
    QTemporaryDir m_dir;
    std::string m_segy;
    std::string m_dict;
};

// A new project indexes the SEG-Y file, writes its records and its version
// folder; a second "new" start keeps the stored pick version byte for byte.
TEST_F(VelocityAnalysisWindow, NewProjectIsIndexedAndKeepsItsVersionsOnASecondStart)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    record("P", m_root, true);
    std::string printed;
    auto w = open(&printed);
    const std::string folder = m_root + "/VelocityProjects/P";
    EXPECT_NE(printed.find("SVCW_VelocityPickerWidget_TopLevel project P\n"), std::string::npos) << printed;
    EXPECT_EQ(w->objectName(), "SVCW_VelocityPickerWidget_TopLevel");
    for (const char* file : {"/description", "/cmpgatherdata", "/grid"})
        EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(folder + file))) << file;
    EXPECT_TRUE(fs.dir_exists(VelmoraAppData::root_path_of(folder + "/VelocityPickVersions")));
    auto description = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/description"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get("Count", ""), "0");
    ASSERT_TRUE(w->m_project->m_cmpGathers->isValid());
    // The project grid is a copy of the index's, not the same object.
    ASSERT_TRUE(w->m_project->m_grid);
    EXPECT_NE(w->m_project->m_grid.get(), w->m_project->m_cmpGathers->grid.get());
    EXPECT_TRUE(w->m_project->m_grid->same_geometry(w->m_project->m_cmpGathers->grid));

    // A pick makes "Default"; a second "new" start leaves it as it was.
    auto picks = w->m_project->currentPickCollection();
    picks->location_get(1, 1, 0)->list_get("Velocity")->pick_add(500, 2000, 1);
    VELMORA_SETUP(picks->save(VelmoraAppData::root_path_of(folder + "/VelocityPickVersions/Default")));
    const QByteArray before = bytes(folder + "/VelocityPickVersions/Default");
    ASSERT_FALSE(before.isEmpty());
    w.reset();

    auto again = open();
    EXPECT_EQ(bytes(folder + "/VelocityPickVersions/Default"), before);
    EXPECT_TRUE(again->m_project->m_cmpGathers->isValid());

    // Without "new" the project opens from its folder.
    record("P", m_root, false);
    auto plain = open();
    EXPECT_TRUE(plain->m_project->m_cmpGathers->isValid());
    EXPECT_EQ(plain->m_project->m_folder.text(), folder);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 0);
}

// A SEG-Y file put back byte for byte (same size and time, a new inode) is
// not the file indexed: the window says so once it shows and offers to take
// it again. No keeps the project without gathers; yes indexes the file as it
// is, and the project saved so opens with its gathers and no question.
TEST_F(VelocityAnalysisWindow, RestoredSegyIsToldAndCanBeTakenAgain)
{
    record("R", m_root, true);
    open().reset();
    const std::string moved = m_dir.path().toStdString() + "/moved.sgy";
    ASSERT_EQ(::rename(m_segy.c_str(), moved.c_str()), 0);  // keeps the old inode taken
    ASSERT_TRUE(QFile::copy(QString::fromStdString(moved), QString::fromStdString(m_segy)));
    struct stat info {};
    ASSERT_EQ(::stat(moved.c_str(), &info), 0);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_segy.c_str(), times, 0), 0);

    record("R", m_root, false);
    const std::string question =
        "CDP gathers not used / CDP gathers of " + m_root + "/VelocityProjects/R/cmpgatherdata not used: " + m_segy +
        " was changed, replaced or restored since they were indexed; import the CDP gathers again\n\nTake " +
        m_segy + " again? Its CDP gathers are indexed anew as the file is now.";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ScriptedAskScope scope;
        scope.ask->yesNo = {yes};
        auto w = open();
        EXPECT_TRUE(scope.ask->said.empty());  // asked over the shown window, not before
        testing::internal::CaptureStdout();
        QCoreApplication::processEvents();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(scope.ask->of("question"), std::vector<std::string>{question});
        EXPECT_TRUE(scope.ask->boxes().empty());
        EXPECT_EQ(w->m_project->m_cmpGathers->isValid(), yes);
        if (yes) EXPECT_GT(w->m_project->cmp_gather(1, 1, 0, 0)->traceCount(), 0);
    }
    ScriptedAskScope scope;
    auto w = open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scope.ask->said.empty());
    EXPECT_TRUE(w->m_project->m_cmpGathers->isValid());

    // A file that is gone is said, with nothing offered.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m_segy)));
    auto gone = open();
    testing::internal::CaptureStdout();
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scope.ask->of("question").empty());
    ASSERT_EQ(scope.ask->boxes().size(), 1u);
    EXPECT_NE(scope.ask->boxes()[0].find(m_segy + " cannot be read"), std::string::npos) << scope.ask->boxes()[0];
}

// A project never made opens empty, with its folders made.
TEST_F(VelocityAnalysisWindow, UnknownProjectOpensEmptyWithItsFolders)
{
    record("Q", m_root, false);
    auto w = open();
    const std::string folder = m_root + "/VelocityProjects/Q";
    EXPECT_TRUE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder + "/VelocityPickVersions")));
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/description")));
    EXPECT_FALSE(w->m_project->m_cmpGathers->isValid());
}

// A name that cannot be a folder name, or an unknown data root, opens
// nothing and makes no folder; the window says why (its builder tells it in
// a box and reports it).
TEST_F(VelocityAnalysisWindow, RefusedNameOrRootMakesNoFolder)
{
    const std::string outside = m_dir.path().toStdString() + "/Other";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(outside)));
    const struct {
        std::string name;
        std::string root;
        std::string folder;
        std::string why;
    } cases[] = {{"..", m_root, m_root + "/VelocityProjects/..", "Names may not start with a dot"},
                 {"a/b", m_root, m_root + "/VelocityProjects/a", "Names may not contain"},
                 {"P2", outside, outside + "/VelocityProjects", "not one of the known data roots"},
                 {"P3", "ERROR", "ERROR/VelocityProjects", "not one of the known data roots"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.root);
        ErrorReporter::instance().resetCount();
        record(c.name, c.root, true);
        auto w = open();
        EXPECT_NE(w->m_refusal.find(c.why), std::string::npos) << w->m_refusal;
        EXPECT_EQ(w->m_picker, nullptr);
        if (c.name != "..") {
            EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(c.folder)));
        }
        EXPECT_FALSE(w->m_project->m_cmpGathers->isValid());
        EXPECT_FALSE(w->m_project->m_folder.valid());
    }
}

// A project's window shows its plots and labels readable on every tab on a
// large and on a small screen.
TEST_F(VelocityAnalysisWindow, EveryTabReadableOnLargeAndSmallScreens)
{
    record("R", m_root, true);
    auto w = open();
    EXPECT_EQ(unreadableOnBothScreens(*w), std::vector<std::string>());
    screenshot(*w, "velocity_analysis_small", kSmallScreen.width(), kSmallScreen.height());
}

}  // namespace
}  // namespace Tarnwick::Test
