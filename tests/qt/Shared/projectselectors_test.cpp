/*
 * Checks the widgets that pick a data root, then a project below it, then what the project holds,
 * against folders made in temporary directories. The fixture makes two such directories the known
 * roots, so what a selector lists comes from what the test has put on disk. Most steps choose an
 * entry and then call the reload or handler method directly, after which the lists and paths below
 * must agree. Creating uphole surveys is tested both by a direct call and through the modal
 * dialog.
 */
#include "qt/Shared/projectselectors.h"

#include "data/Gravity/gravity.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Two data roots of their own as the known list, put back afterwards.
class ProjectSelectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path list belongs to a process-wide instance; without saving it here and putting it
        // back in TearDown, later tests would look in deleted directories.
        m_saved = VelmoraAppData::instance().pathList_get();
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root(m_a), root(m_b)}));
    }
    void TearDown() override
    {
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set(m_saved));
        AskUser::install(nullptr);
    }
    static std::string root(const QTemporaryDir& d) { return d.path().toStdString(); }
    static void touch(const QString& path)
    {
        // Makes the parent folders first, since opening a file for writing does not. The file
        // stays empty. A failed ASSERT leaves only this function, and the calling test runs on.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_a, m_b;
    std::vector<std::string> m_saved;
};

// Keeps the titles alone, in the order told, so the tests can count the messages.
struct Messages : AskUser {
    void message(QWidget*, const QString& title, const QString&) override { titles.push_back(title); }
    std::vector<QString> titles;
};

}  // namespace

TEST_F(ProjectSelectors, MergesOfTheChosenRoot)
{
    MergeSelectionWidget empty;
    // findText gives -1 for a text that is not listed.
    EXPECT_GE(empty.m_paths->findText(m_b.path()), 0);
    empty.m_paths->selectText(m_a.path());
    empty.reloadProjects();
    EXPECT_EQ(empty.m_projects->count(), 0);
    EXPECT_FALSE(QDir(m_a.path() + "/Merges").exists()) << "a listing makes nothing";

    QDir().mkpath(m_b.path() + "/Merges/M2");
    QDir().mkpath(m_b.path() + "/Merges/M1");
    MergeSelectionWidget w;
    QSignalSpy changed(&w, SIGNAL(selectionChanged()));
    w.m_blocking = true;
    w.m_paths->selectText(m_b.path());
    w.reloadProjects();
    EXPECT_EQ(changed.count(), 0);  // blocked while presetting
    w.m_blocking = false;
    w.reloadProjects();
    EXPECT_EQ(changed.count(), 1);
    // M2 was made before M1, so this shows that the list is sorted by name.
    EXPECT_EQ(w.m_projects->itemText(0), "M1");
}

TEST_F(ProjectSelectors, GravityCascade)
{
    const QString project = m_a.path() + "/GravityProjects/P";
    touch(project + "/Models/G1/options.data");
    touch(project + "/Models/G1/Volumes/Density");
    touch(project + "/Models/G1/Volumes/Aux");
    QDir().mkpath(project + "/Models/NotAModel");  // no options.data
    touch(project + "/Models/G2/options.data");     // no Volumes folder
    GravitySelectionWidget w("Select gravity volume");
    EXPECT_EQ(w.m_projectName, "P");
    // G1 and G2 count as models because they hold options.data; the third folder does not.
    EXPECT_EQ(w.m_models->count(), 2);
    EXPECT_EQ(w.m_modelPath.text(), w.m_projectPath.text() + "/Models/G1");
    EXPECT_EQ(w.m_volumes->itemText(0), "Aux");
    EXPECT_EQ(w.m_volumes->count(), 2);
    EXPECT_NE(w.project(), nullptr);

    w.m_models->selectText("G2");
    w.handleModelList();
    // G2 has no Volumes folder, so the two entries of G1 must go and not linger under the new
    // model.
    EXPECT_EQ(w.m_volumes->count(), 0);

    // Another root without projects: the names go, the lists below stay.
    w.m_paths->selectText(m_b.path());
    w.reloadProjects();
    EXPECT_TRUE(w.m_projectName.empty());
    EXPECT_EQ(w.project(), nullptr);
    // The model list can thus hold entries of a project no longer chosen: a filled list does not
    // prove that project() is non-null.
    EXPECT_EQ(w.m_models->count(), 2);

    QDir().mkpath(m_b.path() + "/GravityProjects/Q");  // no Models folder
    w.reloadProjects();
    // With a project chosen again the cascade runs on, and a missing Models folder empties the
    // list and the model path.
    EXPECT_EQ(w.m_models->count(), 0);
    EXPECT_FALSE(w.m_modelPath.valid());
}

TEST_F(ProjectSelectors, NewUpholeSurveys)
{
    auto messages = std::make_shared<Messages>();
    AskUser::install(messages);
    UpholeSelectionWidget w("Select uphole survey");
    EXPECT_EQ(w.m_surveys->count(), 0);
    QSignalSpy changed(&w, SIGNAL(upholeChanged()));
    EXPECT_TRUE(w.createUpholeSurvey(VelmoraAppData::data_root(root(m_a)), "Survey2"));
    EXPECT_TRUE(QDir(m_a.path() + "/UpholeSurveys/Survey2").exists());
    // One creation gives two signals, so a slot on upholeChanged runs twice.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(w.m_surveys->currentText(), "Survey2");

    EXPECT_FALSE(w.createUpholeSurvey(VelmoraAppData::data_root(root(m_a)), "Q"));  // silently ignored
    EXPECT_TRUE(messages->titles.empty());
    Reports reports;
    // Each of these has at least two characters, so it gets past the length rule that stops "Q"
    // and is refused, with a message, for what it contains.
    for (const char* bad : {"..", "a/b", "c:d"})
        EXPECT_FALSE(w.createUpholeSurvey(VelmoraAppData::data_root(root(m_a)), bad)) << bad;
    EXPECT_EQ(messages->titles.size(), 3u);
    EXPECT_EQ(messages->titles.front(), "Cannot create uphole survey");
    EXPECT_TRUE(reports.messages().empty()) << "typed names are told, not reported";
    // Only Survey2 is there: the refused names left no folder behind.
    EXPECT_EQ(QDir(m_a.path() + "/UpholeSurveys").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // The dialog refuses a name that would be ignored, saying why, and stays
    // open with it.
    auto said = std::make_shared<Tarnwick::Test::ScriptedAsk>();
    AskUser::install(said);
    // Starts as true so that the test fails if the dialog step below never runs or stops at its
    // ASSERT.
    bool closed = true;
    QString kept;
    {
        Tarnwick::Test::ModalAnswers answers;
        // Queued before newUpholeSurvey, which does not return while its dialog is open. The state
        // is read between accept and cancel, because the cancel closes the dialog in any case.
        answers.then([&](QWidget* window) {
            auto* d = qobject_cast<WidgetDialog*>(window);
            ASSERT_NE(d, nullptr);
            auto* name = Tarnwick::Test::labeledControl<QLineEdit>(d, "New uphole survey name");
            name->setText("Q");
            d->handleAccept();
            closed = d->m_accepted || !d->isVisible();
            kept = name->text();
            d->handleCancel();
        });
        w.newUpholeSurvey();
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(kept, "Q");
    EXPECT_EQ(said->of("message"), std::vector<std::string>{"New uphole survey name / \"New uphole survey name\" "
                                                            "needs at least two characters."});
}
