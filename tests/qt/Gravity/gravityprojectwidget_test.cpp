/*
 * Each test builds a gravity project on disk, puts the project widget, the selection panels or the
 * project window over it, and calls their handlers directly instead of clicking. Modal dialogs
 * block the call that opens them, so the answer is set up before that call and runs while the
 * dialog is open. What the user would be told is collected by a ScriptedAskScope and compared as
 * text. The list of data roots is shared by the whole process, so tests that change it save it
 * first and put it back at the end.
 */
#include "qt/Gravity/gravityprojectwidget.h"

#include "data/Gravity/gravity.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Gravity/gravityprojectwindow.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Gravity/gravity_testing.h"
#include "qt/Gravity/gravitybingridwidget.h"
#include "qt/Gravity/gravityimportwidget.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Row order is kept, so comparing the result checks the order of the list as well as its texts.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QStringList tabs(const QTabWidget* t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
    return out;
}

// A look at the window when VELMORA_SCREENSHOT_DIR names a folder.
void screenshot(QWidget& w, const char* name, QSize size)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    // An unset and an empty variable both mean no picture, and then the window is neither resized
    // nor shown.
    if (!dir || !*dir) return;
    w.resize(size);
    w.show();
    // Pending layout and paint events run first, so that the grab shows the widget at its new
    // size.
    QApplication::processEvents();
    w.grab().save(QString(dir) + "/" + name + ".png");
}

// Runs f with standard output captured and dropped. Googletest allows one stdout capture at a
// time, so f must not start another. The result of f is lost, so callers assign to a captured
// variable instead. A check that fails inside f still counts, but what it prints to stdout is
// dropped too.
template <typename F>
void silent(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    testing::internal::GetCapturedStdout();
}

}  // namespace

// "Generate" needs a merge first, whatever is imported; "Import" takes every
// ".dat" file of the tree; binnings need a name of two bytes that can be a
// folder, their bin size clamped.
TEST(GravityProjectWidget, ImportGenerateAndBinnings)
{
    ScriptedAskScope scope;
    const auto project = newGravityProject();
    std::unique_ptr<GravityProjectWidget> w;
    silent([&] { w = std::make_unique<GravityProjectWidget>(project); });
    EXPECT_EQ(tabs(w->m_viewTabs), (QStringList{"ASCII", "ASCII (2x2)", "Binned", "Binned (2x2)"}));

    // A new project has no merge yet, so this must end in a single message.
    w->raw_generate();
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Cannot perform operation / Velmora merge not selected/valid"});

    QTemporaryDir dir;
    // One table goes two folders down and one at the top, so the import has to descend to find
    // both.
    QDir().mkpath(dir.path() + "/deep/er");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> lines;
    // Gives 25 points, 1000 to 1400 by 2000 to 2400 in steps of 100, all with the value 1.5.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            lines.push_back(std::to_string(1000 + 100 * i) + " " + std::to_string(2000 + 100 * j) + " 1.5");
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((dir.path() + "/deep/er/Txx.dat").toStdString()), lines));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((dir.path() + "/Tzz.dat").toStdString()), lines));
    // The same valid lines under another suffix: only the file name can keep this one out of the
    // import.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((dir.path() + "/notes.txt").toStdString()), lines));
    // The one scripted answer is the folder raw_import asks for, so it has to be set before the
    // call.
    scope.ask->answers = {{dir.path()}};
    silent([&] { w->raw_import(); });
    // Imported names are lower case, without folder or suffix: deep/er/Txx.dat is listed as txx.
    EXPECT_EQ(items(w->m_importedList), (QStringList{"txx", "tzz"}));

    // A refused name is said on OK, and the dialog stays open with it.
    const std::string tooShort = "New binning name / \"New binning name\" needs at least two characters.";
    const std::string badName = "New binning name / Names may not contain / \\ : or control characters";
    // A bin size that does not read or lies outside 1 .. 10000 is refused
    // on its field too.
    const std::string unread = "Bin size / \"Bin size\": \"abc\" is not a number.";
    const std::string outside = "Bin size / \"Bin size\" takes a number from 1 to 10000.";
    // The order matters. "ab" and "lo" are refused first and accepted later under the same name,
    // which works only if the refusal left nothing behind. Sizes 1 and 10000 are accepted as
    // typed, while 0 and 20000 are refused rather than moved to the nearest limit.
    const struct {
        const char* name;
        const char* size;
        double binSize;          // 0: nothing made
        const std::string* said;  // the refusal, null when accepted
    } cases[] = {{"a", "100", 0.0, &tooShort},  {"ab", "abc", 0.0, &unread},   {"lo", "0", 0.0, &outside},
                 {"lo", "1", 1.0, nullptr},     {"hi", "20000", 0.0, &outside}, {"hi", "10000", 10000.0, nullptr},
                 {"ab", "42.6", 42.6, nullptr}, {"b/c", "100", 0.0, &badName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scope keeps messages from all earlier cases, so the count before the call marks
        // where this case's own messages start.
        const size_t boxes = scope.ask->boxes().size();
        bool open = false;
        QString kept;
        // Set up before bin_add, which returns only when its dialog is closed. This handler
        // presses OK itself, hence the false at the end; handlers that only fill in the form leave
        // it out.
        answerDialog(
            "Create new binning",
            [&](WidgetDialog* d) {
                // The fields are found by position, name first and bin size second. Another line
                // edit placed before them in the dialog would shift both indices.
                const auto edits = d->findChildren<QLineEdit*>();
                edits[0]->setText(c.name);
                edits[1]->setText(c.size);
                d->handleAccept();
                // Taken while the dialog still exists: a refused OK leaves it visible and not
                // accepted. The values are checked only after silent has ended.
                open = !d->m_accepted && d->isVisible();
                kept = edits[0]->text();
            },
            false);
        silent([&] { w->bin_add(); });
        EXPECT_EQ(open, c.said != nullptr);
        // kept starts empty and no case has an empty name, so this also fails if the dialog never
        // appeared.
        EXPECT_EQ(kept, c.name);
        const std::vector<std::string> all = scope.ask->boxes();
        const std::vector<std::string> said(all.begin() + static_cast<std::ptrdiff_t>(boxes), all.end());
        EXPECT_EQ(said, c.said ? std::vector<std::string>{*c.said} : std::vector<std::string>{});
        const auto names = project->binnedData_names();
        const bool made = std::find(names.begin(), names.end(), c.name) != names.end();
        // That a refused case made nothing is checked by the list after the loop, which must hold
        // just the three accepted names in the order they were made.
        if (c.said) continue;
        EXPECT_TRUE(made);
        if (made) {
            EXPECT_DOUBLE_EQ(project->binnedData_get(c.name)->m_binSize, c.binSize);
        }
    }
    EXPECT_EQ(items(w->m_binningsList), (QStringList{"lo", "hi", "ab"}));
}

// Five import views and five binned views; an import shows in the list at
// once while the views keep their lists until the project next signals.
// Without a merge "New model" asks nothing.
TEST(GravityProjectWidget, ViewsFollowTheProjectsSignals)
{
    ScriptedAskScope scope;
    const auto project = newGravityProject();
    std::unique_ptr<GravityProjectWidget> w;
    silent([&] { w = std::make_unique<GravityProjectWidget>(project); });
    // Tabs 0 and 2 are themselves a single view, while tabs 1 and 3 are containers with four views
    // inside, so the first pair is cast and the second searched.
    auto* single = dynamic_cast<GravityImportWidget*>(w->m_viewTabs->widget(0));
    ASSERT_TRUE(single);
    EXPECT_EQ(w->m_viewTabs->widget(1)->findChildren<GravityImportWidget*>().size(), 4);
    EXPECT_TRUE(dynamic_cast<GravityBinGridWidget*>(w->m_viewTabs->widget(2)));
    EXPECT_EQ(w->m_viewTabs->widget(3)->findChildren<GravityBinGridWidget*>().size(), 4);

    QTemporaryDir dir;
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        VelmoraAppData::root_path_of((dir.path() + "/Txx.dat").toStdString()), {"1000 2000 1", "1100 2100 2"}));
    scope.ask->answers = {{dir.path()}};
    silent([&] { w->raw_import(); });
    EXPECT_EQ(items(w->m_importedList), QStringList{"txx"});
    EXPECT_EQ(single->m_comboAscii->count(), 0);
    // Emitted by hand in place of the project. The count is read on the next line without an event
    // loop running, so the view must refill its list within the emit.
    silent([&] { Q_EMIT project->ascii_changed(); });
    EXPECT_EQ(single->m_comboAscii->count(), 1);

    // Queued before model_new, because the timer can fire only in the event loop that the modal
    // dialog runs. The cancel closes that dialog so that model_new can return. A failed ASSERT_NE
    // leaves just this lambda, not the test.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "New gravity model");
        d->handleCancel();
    });
    silent([&] { w->model_new(); });
    EXPECT_TRUE(scope.ask->of("question").empty());
}

// Each "Open" makes a window of its own titled with the project and model.
TEST(GravityProjectWidget, OpeningAModelTwiceGivesTwoWindows)
{
    const auto project = newGravityProject();
    newGravityModel(project, "h100");
    std::unique_ptr<GravityProjectWidget> w;
    silent([&] { w = std::make_unique<GravityProjectWidget>(project); });
    // Collected anew on each call, since windows come and go. The cast leaves out other top-level
    // widgets, and the visibility test leaves out windows that are closed but not yet deleted.
    const auto windows = [] {
        std::vector<QWidget*> out;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (dynamic_cast<GravityProjectWidget::TopWindow*>(top) && top->isVisible()) out.push_back(top);
        return out;
    };
    // Row -1 leaves the list without a current item, and model_open must then do nothing.
    w->m_modelsList->setCurrentRow(-1);
    w->model_open();
    EXPECT_TRUE(windows().empty()) << "no current model";
    ASSERT_EQ(items(w->m_modelsList), QStringList{"h100"});
    w->m_modelsList->setCurrentRow(0);
    silent([&] {
        w->model_open();
        w->model_open();
    });
    ASSERT_EQ(windows().size(), 2u);
    screenshot(*w, "gravity_project_widget", QSize(1300, 800));
    screenshot(*windows()[0], "gravity_model_window", QSize(1200, 800));
    // The loop runs over one finished vector, so closing a window does not disturb it.
    for (QWidget* window : windows()) {
        EXPECT_EQ(window->windowTitle().toStdString(), project->m_name + " - h100");
        window->close();
    }
    // Plain event processing does not run deletions requested with deleteLater, so they are sent
    // here, while the project and its widget still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The project window and a model window opened from it show their plots and
// labels readable on every tab on a large and on a small screen; the model
// window opens over the project window, not in a corner.
TEST(GravityProjectWidget, WindowsReadableOnLargeAndSmallScreens)
{
    const auto project = newGravityProject();
    newGravityModel(project, "h100");
    std::unique_ptr<GravityProjectWidget> w;
    silent([&] { w = std::make_unique<GravityProjectWidget>(project); });
    // Away from the screen's corner, so that a model window placed over this one can be told from
    // one left at 0, 0.
    w->move(60, 40);
    w->show();
    w->m_modelsList->setCurrentRow(0);
    silent([&] { w->model_open(); });
    QWidget* model = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<GravityProjectWidget::TopWindow*>(top) && top->isVisible()) model = top;
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->frameGeometry().intersects(w->frameGeometry()));
    EXPECT_NE(model->frameGeometry().topLeft(), QPoint(0, 0));
    w->hide();
    for (QWidget* window : {static_cast<QWidget*>(w.get()), model}) {
        SCOPED_TRACE(window->metaObject()->className());
        std::vector<std::string> unreadable;
        // The result goes out through a captured variable, as silent returns nothing.
        silent([&] { unreadable = unreadableOnBothScreens(*window); });
        EXPECT_EQ(unreadable, std::vector<std::string>());
    }
    model->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The project list follows the data root; a root without projects lists
// none.
TEST(GravityProjectSelection, ProjectListFollowsTheDataRoot)
{
    const auto saved = VelmoraAppData::instance().pathList_get();
    QTemporaryDir other;
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // The order sets the combo indices used below: 0 is the root that gets the project, 1 the
    // empty temporary folder.
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root, other.path().toStdString()}));
    const auto project = newGravityProject("Sel");
    GravityWidget_SelectProject panel;
    panel.m_comboPath->setCurrentIndex(0);
    EXPECT_NE(panel.m_comboProject->findText(QString::fromStdString(project->m_name)), -1);
    panel.m_comboPath->setCurrentIndex(1);
    // The names from the first root must be gone, not merely joined by nothing new.
    EXPECT_EQ(panel.m_comboProject->count(), 0);
    // The checks before this are all EXPECT_, so a failed one still reaches the restore.
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
}

// Built silently; "Reload" signals once a project folder exists; a project
// without "Imported" lists no file.
TEST(GravityProjectSelection, AsciiSelectorSignalsOnlyAfterBuilding)
{
    const auto project = newGravityProject("Asc");
    QDir().mkpath(QString::fromStdString(project->m_folder.text() + "/Imported"));
    // The single letter is no table, yet the file must be listed: the selector goes by what lies
    // in the folder, not by its content.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        project->m_folder.child("Imported", "txx"), {"x"}));
    const auto bare = newGravityProject("Bare");
    // Removes whatever the new project has of that folder, so that the selector meets a missing
    // folder and not an empty one.
    QDir(QString::fromStdString(bare->m_folder.text() + "/Imported")).removeRecursively();

    // A signal while building would reach this connection made first.
    auto panel = std::make_unique<GravityWidget_SelectAscii>();
    QSignalSpy spy(panel.get(), &GravityWidget_SelectAscii::selectionChanged);
    panel->m_comboProject->selectText(QString::fromStdString(project->m_name));
    panel->handleProject();
    EXPECT_EQ(panel->m_comboAscii->findText("txx"), 0);
    panel->m_comboProject->selectText(QString::fromStdString(bare->m_name));
    panel->handleProject();
    EXPECT_EQ(panel->m_comboAscii->count(), 0);
    // The project changes above may have signalled too, and only the signal from reload is to be
    // counted.
    spy.clear();
    panel->reload();
    EXPECT_EQ(spy.count(), 1);
}

// "Create new gravity project" offers only data roots that exist, creates
// nothing without a root or under a refused name, and stores the units; the
// same project opened twice gives two tabs on two objects.
TEST(GravityProjectWindow, CreateAndOpenProjects)
{
    ScriptedAskScope scope;
    const auto saved = VelmoraAppData::instance().pathList_get();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // The second root does not exist, so the dialog must leave it out and offer one row.
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root, root + "/missing_root"}));
    GravityProjectWindow window;
    EXPECT_EQ(window.windowTitle(), "Gravity projects");
    EXPECT_EQ(window.size(), QSize(1200, 800));

    // Fills in the dialog and runs new_project. Without chooseRoot the preselected row is cleared,
    // so that the name alone is given.
    const auto create = [&](const QString& name, bool chooseRoot) {
        answerDialog("Create new gravity project", [&](WidgetDialog* d) {
            d->findChild<QLineEdit*>()->setText(name);
            auto* roots = d->findChild<QListWidget*>();
            EXPECT_EQ(items(roots), QStringList{QString::fromStdString(root)});
            EXPECT_EQ(roots->currentRow(), 0) << "the only root is chosen";
            if (!chooseRoot) roots->setCurrentRow(-1);
        });
        silent([&] { window.new_project(); });
    };
    // Lists the projects again on each call, so the counts before and after the refusals can be
    // compared.
    const auto projects = [&] { return VelmoraAppData::gravityProject_list(VelmoraAppData::data_root(root)); };
    const size_t before = projects().size();
    // Each attempt has one thing wrong: first a good name without a root, then a root with a bad
    // name. Each refusal is thus tied to its own field.
    create("NoRoot", false);
    create("bad:name", true);
    EXPECT_EQ(projects().size(), before);
    // Each refused on OK under its field.
    const auto refusals = scope.ask->said;
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].title, "Select a VelmoraData directory");
    EXPECT_EQ(refusals[1].title, "Project name");
    // A refused name is said on OK and the dialog keeps what was chosen.
    answerDialog("Create new gravity project", [&](WidgetDialog* d) {
        d->findChild<QLineEdit*>()->setText("a/b");
        d->findChild<QComboBox*>()->setCurrentIndex(1);
        d->findChild<QListWidget*>()->setCurrentRow(0);
        d->handleAccept();
        EXPECT_TRUE(d->isVisible());
        // Two refusals from before and this one make three.
        EXPECT_EQ(scope.ask->boxes().size(), 3u);
        // Only the name is mended. The root and the units chosen before the refusal are used when
        // the dialog is accepted after this handler.
        d->findChild<QLineEdit*>()->setText("Fresh");
    });
    silent([&] { window.new_project(); });
    ASSERT_EQ(window.m_tabs->count(), 1);
    EXPECT_EQ(window.m_tabs->tabText(0), "Fresh");
    silent([&] {
        // A second project object reads the units back, so this checks what was stored. The empty
        // default makes a missing entry fail.
        EXPECT_EQ(GravityProject(VelmoraAppData::data_root(root), "Fresh").m_description->value_get("Units", ""), "Meters");
    });

    for (int k = 0; k < 2; ++k) {
        answerDialog("Open gravity project", [&](WidgetDialog* d) {
            auto* panel = d->findChild<GravityWidget_SelectProject*>();
            panel->m_comboPath->selectText(QString::fromStdString(root));
            panel->handle_path();
            panel->m_comboProject->selectText("Fresh");
        });
        silent([&] { window.open_project(); });
    }
    // One tab from creating the project and two from opening it.
    ASSERT_EQ(window.m_tabs->count(), 3);
    EXPECT_EQ(window.m_tabs->currentIndex(), 0) << "a new tab is not made current";
    auto* a = dynamic_cast<GravityProjectWidget*>(window.m_tabs->widget(1));
    auto* b = dynamic_cast<GravityProjectWidget*>(window.m_tabs->widget(2));
    ASSERT_TRUE(a && b);
    // Same project, different objects: two tabs must not share one.
    EXPECT_NE(a->m_project, b->m_project);
    screenshot(window, "gravity_projects", QSize(1200, 800));
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
}
