/*
 * Checks the table from which several projects are ticked: which folders get a row, which rows may
 * be ticked, and what text a ticked row yields. Each test writes projects with Home, stores that
 * home in the application defaults with setHome, and only then builds the widget, which takes its
 * home from there. Version changes, reloads and a new home are then played through the widget's
 * members. A Quiet object holds the stdout capture while the widget lives.
 */
#include "qt/Cardovane/cardovanemultiprojectselectionwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"

#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Strips the rich text markup, for checks on the wording alone.
std::string plain(const QLabel* label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().toStdString();
}

// The defaults belong to one shared instance and carry over from test to test, so every test sets
// its own home before building the widget.
void setHome(const std::string& home)
{
    VelmoraAppData::instance().defaults_get()->value_set("BrellinHome", home);
}

// The home folder as the defaults file holds it.
std::string fs_defaults_home()
{
    // Read from disk, not from the shared instance, to prove that the value was saved. A file that
    // cannot be read gives an empty string.
    auto saved = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::instance().defaults_file_path());
    return saved ? saved->value_get("BrellinHome", "") : std::string();
}

struct Home {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }
    // Returns a description only; nothing is on disk until write() is called, so a test can first
    // take away the seismic data or the trend.
    SiblingProject project(const std::string& name) const { return SiblingProject(path(), name, "V1"); }
    void folder(const std::string& name) const
    {
        QDir().mkpath(QString::fromStdString(path() + "/RefractionProjects/" + name));
    }
};

// Swallows stdout for the rest of the scope. Declare it before the widget, so that it is destroyed
// later and also covers the widget's destructor; two at once would clash, as GoogleTest allows a
// single capture.
struct Quiet {
    Quiet() { testing::internal::CaptureStdout(); }
    ~Quiet() { testing::internal::GetCapturedStdout(); }
};

}  // namespace

TEST(CardovaneMultiProjectTable, WithoutAHomeNothingCanBeTicked)
{
    setHome("");
    Quiet quiet;
    CardovaneMultiProjectSelectionWidget w(true, true, true, true);
    EXPECT_EQ(plain(w.m_status), "BrellinHome directory not valid");
    // One row exists even with no project to show, so the number of check boxes is no measure of
    // the number of projects.
    ASSERT_EQ(w.m_check.size(), 1);
    EXPECT_FALSE(w.m_check[0]->isEnabled());
    EXPECT_TRUE(w.selected_projects().isEmpty());
    EXPECT_FALSE(w.m_home.valid());
}

// Of "Dune", "Dune.west" and "Dune." only the one with text on both sides of the dot is listed.
TEST(CardovaneMultiProjectTable, ListsDottedFoldersAndReadsOutTickedRows)
{
    Home home;
    home.project("Dune").write();
    home.project("Dune.west").write();
    home.project("Dune.").write();
    setHome(home.path());
    Quiet quiet;
    CardovaneMultiProjectSelectionWidget w(true, true, true, true);
    QStringList headers;
    // itemAtPosition gives null for an empty cell, so gaps in the header row are skipped.
    for (int c = 0; c < w.m_grid->m_layout->columnCount(); ++c)
        if (auto* item = w.m_grid->m_layout->itemAtPosition(0, c))
            headers << qobject_cast<QLabel*>(item->widget())->text();
    EXPECT_EQ(headers, (QStringList{" ", " Project name ", "Min offset", "Max offset", " Relative weight ",
                                    " Has seismic? ", " Trace count ", " Version ", " Pick ", " CSV OK? ",
                                    " Trend defined? "}));
    ASSERT_EQ(w.projectCount(), 1);
    EXPECT_EQ(w.m_name[0]->text(), "Dune");
    EXPECT_EQ(w.m_seismic[0]->text(), "Yes");
    EXPECT_EQ(w.m_trend[0]->text(), "Yes");
    EXPECT_EQ(w.m_traceCount[0]->text(), "200");
    EXPECT_EQ(plain(w.m_csv[0]), "Yes");
    EXPECT_EQ(w.m_pick[0]->currentText(), "Pick_User");
    EXPECT_FALSE(w.m_minOffset[0]->isEnabled());
    ASSERT_TRUE(w.m_check[0]->isEnabled());
    EXPECT_TRUE(w.selected_projects().isEmpty());
    w.m_check[0]->setChecked(true);
    // The entry holds folder, version, pick, minimum offset, maximum offset and weight. It uses
    // the full folder name, while the row shows just "Dune".
    EXPECT_EQ(w.selected_projects(), QStringList{"Dune.west,V1,Pick_User,0,20000,100"});
    EXPECT_EQ(fs_defaults_home(), home.path());
    screenshot(w, "cardovane_multiproject_table", 1300, 250);
}

// Each project lacks one thing, and the four cases run through both requirements. A missing item
// blocks its row only if it is required: with seismic required and the trend not, A.noseis is
// blocked and B.notrend can be ticked.
TEST(CardovaneMultiProjectTable, RequirementsDecideWhichRowsCanBeTicked)
{
    Home home;
    SiblingProject noSeismic = home.project("A.noseis");
    noSeismic.seismic = false;
    noSeismic.write();
    SiblingProject noTrend = home.project("B.notrend");
    noTrend.trend.clear();
    noTrend.write();
    setHome(home.path());
    struct Case {
        bool requireSeismic, requireTrend;
        bool seismicRowTickable, trendRowTickable;
    };
    for (const Case& c : {Case{true, true, false, false}, Case{false, true, true, false},
                          Case{true, false, false, true}, Case{false, false, true, true}}) {
        Quiet quiet;
        CardovaneMultiProjectSelectionWidget w(c.requireSeismic, c.requireTrend, false, false);
        ASSERT_EQ(w.projectCount(), 2);
        // The order of the rows is not taken for granted: `a` is the row without seismic and 1 - a
        // the other.
        const int a = w.m_folders[0] == "A.noseis" ? 0 : 1;
        EXPECT_EQ(w.m_seismic[a]->text(), "No");
        EXPECT_EQ(w.m_trend[1 - a]->text(), "No");
        EXPECT_EQ(w.m_check[a]->isEnabled(), c.seismicRowTickable);
        EXPECT_EQ(w.m_check[1 - a]->isEnabled(), c.trendRowTickable);
        // Without the optional columns an entry has three fields.
        if (c.seismicRowTickable) {
            w.m_check[a]->setChecked(true);
            EXPECT_EQ(w.selected_projects(), QStringList{"A.noseis,V1,Pick_User"});
        }
    }
}

TEST(CardovaneMultiProjectTable, AVersionWithoutCsvOrAProjectLosingItsTrendUnticksTheRow)
{
    Home home;
    SiblingProject p = home.project("Dune.west");
    p.write();
    // V2 is an empty version folder, so it can be chosen but has no CSV files.
    QDir().mkpath(QString::fromStdString(p.projectFolder() + "/Versions/V2"));
    setHome(home.path());
    Quiet quiet;
    CardovaneMultiProjectSelectionWidget w(true, true, true, true);
    ASSERT_EQ(w.projectCount(), 1);
    w.m_check[0]->setChecked(true);
    // Choosing V2 must both untick and disable the row; a tick left on a disabled box could not be
    // removed by the user.
    w.m_version[0]->setCurrentIndex(w.m_version[0]->findText("V2"));
    EXPECT_FALSE(w.m_check[0]->isChecked());
    EXPECT_FALSE(w.m_check[0]->isEnabled());
    EXPECT_EQ(w.m_csv[0]->text().toStdString().find("red") != std::string::npos, true);
    EXPECT_EQ(plain(w.m_csv[0]), "No");

    // Back on a good version the row is ticked again, and a reload keeps it.
    w.m_version[0]->setCurrentIndex(w.m_version[0]->findText("V1"));
    // Returning to V1 does not have to restore the tick; the test sets it, and the reload below
    // must then preserve it.
    w.m_check[0]->setChecked(true);
    w.reload();
    EXPECT_TRUE(w.m_check[0]->isChecked());
    // The trend removed: the row is no longer eligible and must not stay ticked.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(p.projectFolder() + "/MoveoutTrend.data"));
    // The version still has its CSV files, so the missing trend file alone must cost the row its
    // tick.
    w.reload();
    EXPECT_FALSE(w.m_check[0]->isChecked());
    EXPECT_TRUE(w.selected_projects().isEmpty());
}

TEST(CardovaneMultiProjectTable, AHomeWithFewerProjectsLeavesTheExtraRowsOut)
{
    Home first, second;
    first.project("A.one").write();
    first.project("B.two").write();
    second.project("C.three").write();
    setHome(first.path());
    Quiet quiet;
    CardovaneMultiProjectSelectionWidget w(true, true, true, true);
    ASSERT_EQ(w.projectCount(), 2);
    w.m_check[0]->setChecked(true);
    w.m_check[1]->setChecked(true);
    ScriptedDialogsScope scope;
    // One answer is used up per directory dialog: first the text that is too short, then the
    // second home.
    scope.dialogs->answers = {{"x"}, {QString::fromStdString(second.path())}};
    w.select_brellin_home();  // two characters or fewer: ignored
    EXPECT_EQ(w.m_home.text(), first.path());
    w.select_brellin_home();
    ASSERT_EQ(scope.dialogs->calls.size(), 2u);
    EXPECT_EQ(scope.dialogs->calls[1].caption, "Select BrellinHome directory");
    EXPECT_EQ(w.projectCount(), 1);
    // Rows are kept when the list shrinks, so the second box is still there but disabled. Code
    // that walks the projects has to stop at projectCount(), not at the size of m_check.
    EXPECT_EQ(w.m_check.size(), 2);
    EXPECT_FALSE(w.m_check[1]->isEnabled());
    // Nothing is ticked after the switch: row 0 keeps the tick it had for A.one and now stands for
    // C.three, while the tick of the surplus row must not produce an entry.
    EXPECT_EQ(w.selected_projects(), QStringList{"C.three,V1,Pick_User,0,20000,100"});
    EXPECT_EQ(fs_defaults_home(), second.path());
}
