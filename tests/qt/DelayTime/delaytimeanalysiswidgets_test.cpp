/*
 * Drives a DelayTimeAnalysisWidgets panel through its branch work and checks what it leaves in the
 * model, on disk and in front of the user. A test builds a merge, then a model on it, then the
 * panel; answers to file and yes/no questions are scripted before the panel method that asks for
 * them is called. ScriptedAskScope records what was said, while ModalAnswers runs a callback
 * inside the modal dialog during branch_openDialog. Results are read back from the history, the
 * signal spies, the stored files and the recorded boxes. Captures of standard output must not
 * overlap, so one ends before the next begins.
 */
#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/DelayTime/branchwidget.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Swallows what the constructor prints so that it does not clutter the test log. Because
// googletest allows one stdout capture at a time, this must not be called while a test is already
// capturing.
std::unique_ptr<DelayTimeAnalysisWidgets> panelOn(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto panel = std::make_unique<DelayTimeAnalysisWidgets>(merge, model);
    testing::internal::GetCapturedStdout();
    return panel;
}

// Gives an empty string when nothing is recorded yet, since back() on an empty container is
// undefined. A check with endsWith then fails normally instead of crashing.
std::string lastHistory(const Model_DT& model)
{
    return model.history().empty() ? std::string() : model.history().back();
}

// The length test has to come first: the sizes are unsigned, so with text "abc" and tail "abcd"
// the subtraction would wrap to a huge position and compare would throw. History entries are
// matched by their tail, which leaves whatever stands before it unchecked.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper alone and is
// reported, but the calling test goes on. The file is flushed and closed when f goes out of scope,
// so the text is on disk before the panel reads it.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

}  // namespace

TEST(DelayTimeAnalysisWidgets, StatusFollowsTheRefractorsInUse)
{
    auto merge = squareMerge("DTPanelStatus");
    struct Case {
        int refractors;
        const char* text;
        bool enabled;
    };
    // The three counts cover the three wordings: none, which is red and disables the later steps,
    // exactly one, and a plural that carries the number.
    for (const Case& c : {Case{0, "No refractor assigned: Branch \u2192 \"Open branch assignment dialog\"", false},
                          Case{1, "Single refractor assigned", true}, Case{3, "3 refractors defined", true}}) {
        SCOPED_TRACE(c.refractors);
        // The count goes into the model name (S0, S1, S3) because the three models share one
        // merge.
        auto model = squareModel(*merge, "S" + std::to_string(c.refractors), c.refractors);
        auto panel = panelOn(merge, model);
        EXPECT_TRUE(panel->m_status->text().contains(c.text)) << panel->m_status->text().toStdString();
        EXPECT_TRUE(panel->m_status->text().contains(c.enabled ? "blue" : "red"));
        EXPECT_EQ(panel->m_buttonAnalysis->isEnabled(), c.enabled);
        EXPECT_EQ(panel->m_buttonModel->isEnabled(), c.enabled);
        // Branch stays enabled even with no refractor, as its menu is where the status text sends
        // the user to assign one.
        EXPECT_TRUE(panel->m_buttonBranch->isEnabled());
    }
}

TEST(DelayTimeAnalysisWidgets, MenusAndSharedButtons)
{
    auto merge = squareMerge("DTPanelMenus");
    auto panel = panelOn(merge, squareModel(*merge, "M", 1));
    std::vector<std::string> branch;
    for (QAction* a : panel->m_menuBranch->actions()) branch.push_back(a->text().toStdString());
    EXPECT_EQ(branch, (std::vector<std::string>{"Open branch assignment dialog",
                                                "Copy branch velocities and delay times to shot/stations",
                                                "Export branch to CSV file", "Import branch from CSV file",
                                                "Import branch from Cardovane file"}));
    // QMenu::actions() counts separators as well as entries, so adding either one changes these
    // numbers.
    EXPECT_EQ(panel->m_menuAnalysis->actions().size(), 8);
    EXPECT_EQ(panel->m_menuModel->actions().size(), 15);
    EXPECT_EQ(panel->m_databaseButton->m_mode, 1);
    // Compares pointers: the statics button must work on the panel's own model, not on another one
    // with equal contents.
    EXPECT_EQ(panel->m_staticsButton->m_modelDT, panel->m_model);
    QSignalSpy reloads(panel.get(), SIGNAL(reloadAll()));
    // The buttons' signals are emitted by hand, without opening what normally raises them, to test
    // just the connection to reloadAll. The spy's count accumulates, hence 1 and then 2.
    Q_EMIT panel->m_databaseButton->modelModified();
    EXPECT_EQ(reloads.count(), 1);
    Q_EMIT panel->m_staticsButton->modelModified();
    EXPECT_EQ(reloads.count(), 2);
}

TEST(DelayTimeAnalysisWidgets, ExportAndImportTheBranchCsv)
{
    auto merge = squareMerge("DTPanelCsv");
    auto model = squareModel(*merge, "M", 2);
    // Weighting 1 and scalar 5000 are what the header line "InverseFourth,5000" is expected to
    // show. The import further down brings in other values for both, so a stale value would be
    // noticed.
    model->branch()->m_weighting = 1;
    model->branch()->m_scalar = 5000;
    auto panel = panelOn(merge, model);
    QTemporaryDir dir;
    const QString path = dir.filePath("branch.csv");
    ScriptedAskScope scope;
    scope.ask->answers = {{path}};
    panel->branch_exportCSV();
    EXPECT_TRUE(endsWith(lastHistory(*model), "Exported branch to CSV"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString(file.readAll());
    // Checks the header and the first data row; rows after that are not compared. In a row the
    // second and third fields are the location's coordinates and the fourth is the refractor
    // number.
    EXPECT_TRUE(text.startsWith("InverseFourth,5000\n1000, 500, 500, 1, 1000, 2000, 2000, 10\n")) << text.toStdString();

    // An export that cannot be written records nothing.
    const size_t before = model->history().size();
    scope.ask->answers = {{dir.filePath("missing/folder/branch.csv")}};
    testing::internal::CaptureStdout();
    panel->branch_exportCSV();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot write"), std::string::npos);
    EXPECT_EQ(model->history().size(), before);
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Cannot save / Could not save " +
                                       dir.filePath("missing/folder/branch.csv").toStdString()});

    // The file back, with one bad refractor line and one that is not numbers.
    writeFile(path, "InverseSquare,50\n1000, 10, 20, 1, 100, 900, 1500, 5\n1000, 10, 20, 9, 1, 2, 3, 4\n"
                    "1001, x, 20, 1, 100, 900, 1500, 5\n");
    QSignalSpy changed(panel.get(), SIGNAL(branchChanged()));
    scope.ask->answers = {{path}};
    testing::internal::CaptureStdout();
    // Boxes accumulate within the scope and the failed export has already added one, so the import
    // is judged by the increase.
    const size_t boxes = scope.ask->boxes().size();
    panel->branch_importCSV();
    testing::internal::GetCapturedStdout();
    // What was skipped is told once, on the import itself.
    ASSERT_EQ(scope.ask->boxes().size(), boxes + 1);
    EXPECT_EQ(scope.ask->boxes().back(), "Branch file partly read / Imported the branch of " + path.toStdString() +
                                             ": 1 line with a refractor outside 0 to 7 and 1 line with a field "
                                             "that is not a number skipped.");
    EXPECT_EQ(changed.count(), 1);
    // The import replaces the set and does not add to it: the model began with two refractors and
    // now holds the single location read from the file.
    EXPECT_EQ(model->branch()->m_list.size(), 1u);
    EXPECT_EQ(model->branch()->m_weighting, 0);
    // The file says 50, which lies below the lowest scalar of 100, so it is raised to 100 instead
    // of the file being refused.
    EXPECT_EQ(model->branch()->m_scalar, 100.0);
    EXPECT_TRUE(panel->m_status->text().contains("Single refractor assigned"));
    EXPECT_TRUE(endsWith(lastHistory(*model), "Imported branch from CSV"));

    // An empty file changes nothing and records nothing.
    writeFile(path, "");
    scope.ask->answers = {{path}};
    const size_t imported = model->history().size();
    // The set from the previous import must survive, and the history must not grow, even though
    // the chosen file exists and opens.
    panel->branch_importCSV();
    EXPECT_EQ(model->branch()->m_list.size(), 1u);
    EXPECT_EQ(model->history().size(), imported);
}

TEST(DelayTimeAnalysisWidgets, CardovaneFileGivesVelocityAndDelayTime)
{
    auto merge = squareMerge("DTPanelXml");
    auto model = squareModel(*merge, "M", 1);
    auto panel = panelOn(merge, model);
    QTemporaryDir dir;
    const QString path = dir.filePath("dict.xml");
    // The entries cover different rules. The one outside a Location has offsets and times 1 to 2,
    // which would give a velocity of 1000 if it were used. Refractor 2 has equal offsets and so no
    // slope, and refractor 9 is out of range.
    writeFile(path,
              "<?xml version=\"1.0\"?><SegyDict>"
              "<Entry Refractor=\"1\" MinimumOffset=\"1\" MaximumOffset=\"2\" TimeAtMinimumOffset=\"1\" "
              "TimeAtMaximumOffset=\"2\"/>"
              "<Location X=\"100\" Y=\"200\"><Entry Refractor=\"1\" MinimumOffset=\"100\" MaximumOffset=\"1100\" "
              "TimeAtMinimumOffset=\"50\" TimeAtMaximumOffset=\"550\"/>"
              "<Entry Refractor=\"2\" MinimumOffset=\"100\" MaximumOffset=\"100\" TimeAtMinimumOffset=\"50\" "
              "TimeAtMaximumOffset=\"550\"/></Location>"
              "<Location X=\"110\" Y=\"200\"><Entry Refractor=\"9\" MinimumOffset=\"1\" MaximumOffset=\"2\" "
              "TimeAtMinimumOffset=\"1\" TimeAtMaximumOffset=\"2\"/></Location>"
              "</SegyDict>");
    ScriptedAskScope scope;
    scope.ask->answers = {{path}};
    panel->branch_importCardovane();
    ASSERT_EQ(model->branch()->m_list.size(), 1u) << "locations 10 apart are one";
    const BranchLocation& l = *model->branch()->m_list[0];
    // The arrays are indexed by the refractor number itself, so refractor 1 is at index 1.
    EXPECT_TRUE(l.m_flags->m_data[1]);
    EXPECT_FALSE(l.m_flags->m_data[2]) << "ends that do not increase";
    // Offsets 100 to 1100 over times 50 to 550 give 1000 / 500 = 2, and times 1000 that is 2000.
    EXPECT_FLOAT_EQ(l.m_velocity->m_data[1], 2000.0f);
    // At a slope of 2 per unit of time, offset 100 takes 100 / 2 = 50, which is all of the time at
    // the minimum offset. Nothing is left over as delay.
    EXPECT_FLOAT_EQ(l.m_delayTime->m_data[1], 0.0f);
    EXPECT_TRUE(endsWith(lastHistory(*model), "Imported branch from Cardovane"));
    ASSERT_EQ(scope.ask->calls.size(), 1u);
    EXPECT_EQ(scope.ask->calls[0].caption, "Import branch from Cardovane file");
    // The entry of refractor 9 was skipped, and the user is told so once.
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Branch file partly read / Imported the branch of " + path.toStdString() +
                                       ": 1 entry with a refractor outside 0 to 7 skipped."});

    // A file that cannot be opened changes nothing.
    scope.ask->answers = {{dir.filePath("none.xml")}};
    testing::internal::CaptureStdout();
    panel->branch_importCardovane();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to open file!"), std::string::npos);
    EXPECT_EQ(model->branch()->m_list.size(), 1u);
}

// A branch set that cannot be stored says why, and the dialog stays open
// with what was drawn: once the file can be written, OK stores it.
TEST(DelayTimeAnalysisWidgets, ABranchThatCannotBeStoredKeepsTheDialogAndSaysWhy)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where Branch.csv goes
    } cases[] = {{"a folder in the way", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a merge of its own name, so files stored by the first cannot make the
        // second pass.
        auto merge = squareMerge(std::string("DTPanelDialogFails") + (c.fullDisk ? "Full" : "Blocked"));
        auto model = squareModel(*merge, "M", 0);
        auto panel = panelOn(merge, model);
        const std::string csv = model->folder().child("Branch.csv").text();
        ScriptedAskScope scope;
        bool keptOpen = false;
        size_t boxesWhileOpen = 0;
        ModalAnswers answers;
        // The callback runs while branch_openDialog is still waiting, and it writes to locals
        // captured by reference, so those are declared before it. An ASSERT inside it leaves the
        // callback only, not the test.
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            ASSERT_TRUE(d);
            BranchWidget* w = dialog->findChild<BranchWidget*>();
            ASSERT_TRUE(w);
            auto location = std::make_shared<BranchLocation>(300.0, 300.0);
            defineRefractors(*location, 1);
            // The location goes into the widget's own set. The model's set does not change until
            // OK succeeds.
            w->m_branch->m_list.push_back(location);
            {
                // Whichever obstacle is created lives until the end of this block. The first OK
                // therefore meets it, and the second, after the block, finds the file writable
                // again.
                std::unique_ptr<FileInTheWay> way;
                std::unique_ptr<FullDisk> full;
                if (c.fullDisk) full = std::make_unique<FullDisk>();
                else way = std::make_unique<FileInTheWay>(csv, true);
                d->handleAccept();
            }
            keptOpen = !d->m_accepted && d->isVisible() && w->m_branch->m_list.size() == 1;
            // Counted before the second OK, so that the message can be tied to the failed attempt.
            boxesWhileOpen = scope.ask->boxes().size();
            d->handleAccept();
            // If the second OK is refused too, cancelling lets branch_openDialog return, and the
            // test fails instead of hanging.
            if (!d->m_accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        panel->branch_openDialog();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(keptOpen);
        ASSERT_EQ(boxesWhileOpen, 1u);
        const std::string told = "Model not saved / The model could not be saved: cannot write " + csv + ": ";
        const std::string box = scope.ask->boxes()[0];
        // rfind with position 0 matches at the start of the string only, which makes this a prefix
        // test. The reason that follows differs between a folder in the way and a full disk, so
        // its text is not fixed.
        EXPECT_EQ(box.rfind(told, 0), 0u) << box;
        // Requires at least three characters after the prefix, so an empty reason or a bare full
        // stop does not pass.
        EXPECT_GT(box.size(), told.size() + 2) << "the reason is given: " << box;
        EXPECT_EQ(scope.ask->boxes().size(), 1u);
        // The second OK stored the set drawn before the failure.
        EXPECT_EQ(model->branch()->refractor_count(), 1);
        QFile file(QString::fromStdString(csv));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString(file.readAll()).contains("1000, 300, 300, 1"));
        EXPECT_TRUE(endsWith(lastHistory(*model), "Branch assignment"));
    }
}

// The set stored on OK takes the interpolation scalar as typed (Return or
// not); one that does not read or lies outside 100 to 100000 is refused on
// its field, the dialog keeping it and the model's set unchanged.
TEST(DelayTimeAnalysisWidgets, BranchDialogTakesTheScalarAsTypedOrRefusesIt)
{
    auto merge = squareMerge("DTPanelScalar");
    auto model = squareModel(*merge, "M", 0);
    auto panel = panelOn(merge, model);
    // Remembered so that the test can show below that 2500 differs from the starting scalar;
    // otherwise the final check could pass without the field being read.
    const double scalar = model->branch()->m_scalar;
    ScriptedAskScope scope;
    // Answers no to the question about interpolating to shots and stations, which is not the
    // subject here.
    scope.ask->yesNo = {false};
    ModalAnswers answers;
    std::vector<std::string> refusals;
    bool keptOpen = true;
    answers.then([&](QWidget* dialog) {
        auto* d = qobject_cast<WidgetDialog*>(dialog);
        BranchWidget* w = dialog->findChild<BranchWidget*>();
        ASSERT_TRUE(d && w);
        auto location = std::make_shared<BranchLocation>(300.0, 300.0);
        defineRefractors(*location, 1);
        w->m_branch->m_list.push_back(location);
        // One value for each way to be refused: text that is no number, a number below 100, and an
        // empty field.
        for (const char* typed : {"abc", "50", ""}) {
            // setText does not raise returnPressed or editingFinished, so handleAccept has to read
            // the field itself to notice the value.
            w->m_leScalar->setText(typed);
            d->handleAccept();
            // Once false, keptOpen stays false, so one bad round is enough to fail. The text must
            // also remain as typed and not be reset to the last good value.
            keptOpen = keptOpen && !d->m_accepted && d->isVisible() && w->m_leScalar->text() == typed;
            EXPECT_EQ(model->branch()->refractor_count(), 0) << typed;
        }
        // Collected before the accepted OK, because that one may add its own question to the
        // record and spoil the count of three.
        for (const Said& said : scope.ask->said) refusals.push_back(said.title);
        w->m_leScalar->setText("2500");
        d->handleAccept();
        if (!d->m_accepted) d->handleCancel();
    });
    testing::internal::CaptureStdout();
    panel->branch_openDialog();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(keptOpen);
    // Each refusal carries the field's label as its title, and there is one for each of the three
    // rejected values.
    EXPECT_EQ(refusals, std::vector<std::string>(3, "Interpolation scalar (ft/m)"));
    EXPECT_NE(scalar, 2500.0);
    EXPECT_EQ(model->branch()->refractor_count(), 1);
    EXPECT_EQ(model->branch()->m_scalar, 2500.0);
}

TEST(DelayTimeAnalysisWidgets, BranchDialogOkStoresTheSetAndCopiesOnYes)
{
    auto merge = squareMerge("DTPanelDialog");
    auto model = squareModel(*merge, "M", 0);
    auto panel = panelOn(merge, model);
    ScriptedAskScope scope;
    scope.ask->yesNo = {true};
    ModalAnswers answers;
    // The large dialog leaves room for its title bar on the screen (the
    // test screen is 800 high).
    int needed = 0, room = 0;
    // The callback only prepares the set and measures the dialog; it does not press OK itself,
    // unlike the callbacks given to then().
    answers.ok([&](QWidget* dialog) {
        // Takes the larger of the layout's minimum and the explicitly set one, since either can
        // stop the dialog from shrinking, and adds 40 for the title bar.
        needed = dialog->minimumSizeHint().expandedTo(dialog->minimumSize()).height() + 40;
        room = dialog->screen()->availableGeometry().height();
        BranchWidget* w = dialog->findChild<BranchWidget*>();
        ASSERT_TRUE(w);
        auto location = std::make_shared<BranchLocation>(300.0, 300.0);
        defineRefractors(*location, 1);
        w->m_branch->m_list.push_back(location);
    });
    QSignalSpy changed(panel.get(), SIGNAL(branchChanged()));
    QSignalSpy reloads(panel.get(), SIGNAL(reloadAll()));
    testing::internal::CaptureStdout();
    panel->branch_openDialog();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Branch Assignment");
    EXPECT_LE(needed, room);
    EXPECT_EQ(changed.count(), 1);
    // Storing the set and copying it to the tables must together lead to one reload, not one for
    // each step.
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(model->branch()->refractor_count(), 1);
    EXPECT_EQ(model->dataStore()->value_get("SolutionDirty", ""), "1");
    // OK also creates the grids of refractor 1, not just the branch file.
    EXPECT_TRUE(model->grid_exists("DelayTime_1"));
    EXPECT_TRUE(model->grid_exists("MaxOffset_1"));
    EXPECT_TRUE(endsWith(lastHistory(*model), "Branch assignment"));
    ASSERT_FALSE(scope.ask->said.empty());
    EXPECT_EQ(scope.ask->said[0].text, "Interpolate delay times/velocities to shots/stations?");
    // Every shot and station took the one location's values.
    const auto& shots = model->table_shot();
    const int32_t v = shots->column_index("Velocity_1", -1);
    // column_index gives -1 when the column is absent, so this must stop the test before that
    // index is used to read a row.
    ASSERT_GE(v, 0);
    // With a single location there is nothing to blend, so its velocity of 2000 comes out whatever
    // the distance to the shot.
    EXPECT_NEAR(shots->getDouble(0, v), 2000.0, 1e-3);
    QFile csv(QString::fromStdString(model->folder().child("Branch.csv").text()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString(csv.readAll()).contains("1000, 300, 300, 1"));
}

// OK on a set that assigns no refractor (none drawn, or every one removed)
// says how to assign one and keeps the dialog, storing nothing and asking
// nothing about interpolation.
TEST(DelayTimeAnalysisWidgets, BranchDialogOkWithoutARefractorSaysWhatToDo)
{
    auto merge = squareMerge("DTPanelNoRefractor");
    // With 0 the model has nothing to lose; with 2 it holds an assignment that an OK on the
    // emptied dialog must not overwrite.
    for (const int refractors : {0, 2}) {
        SCOPED_TRACE(refractors);
        auto model = squareModel(*merge, "M" + std::to_string(refractors), refractors);
        auto panel = panelOn(merge, model);
        ScriptedAskScope scope;
        // A yes is ready in case the interpolation question is asked after all; it would then show
        // up as a second entry in said.
        scope.ask->yesNo = {true};
        ModalAnswers answers;
        bool keptOpen = false;
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            BranchWidget* w = dialog->findChild<BranchWidget*>();
            ASSERT_TRUE(d && w);
            // A location of no refractor is no assignment either.
            w->m_branch->m_list = {std::make_shared<BranchLocation>(300.0, 300.0)};
            d->handleAccept();
            keptOpen = !d->m_accepted && d->isVisible();
            if (!d->m_accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        panel->branch_openDialog();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(keptOpen);
        // Counts said and not boxes, so that questions are included and not just messages.
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].kind, "message");
        EXPECT_EQ(scope.ask->said[0].title, "Branch Assignment");
        EXPECT_EQ(scope.ask->said[0].text, Branch::noRefractorHint(true));
        // The model keeps the count it started with, 0 or 2, although the dialog's set was
        // replaced.
        EXPECT_EQ(model->branch()->refractor_count(), refractors);
    }
}

TEST(DelayTimeAnalysisWidgets, CopyDropsTheColumnsOfUnusedRefractors)
{
    auto merge = squareMerge("DTPanelCopy");
    auto model = squareModel(*merge, "M", 2);
    // Gives both tables columns for refractor 3, which a model with two refractors does not use,
    // as if left over from an earlier, larger assignment.
    for (const auto& t : {model->table_shot(), model->table_station()})
        for (const char* c : {"DelayTime_3", "Velocity_3", "Error_3", "Elevation_3"}) t->column_add(c, ColumnType::Double);
    auto panel = panelOn(merge, model);
    QSignalSpy reloads(panel.get(), SIGNAL(reloadAll()));
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    panel->branch_CopyShotStation();
    const std::string out = testing::internal::GetCapturedStdout();
    // The printed line shows that the copy went through the sparse interpolator and did not merely
    // drop columns.
    EXPECT_NE(out.find("Interpolator_SparseGeom clear_sparse_interp"), std::string::npos);
    EXPECT_EQ(reloads.count(), 1);
    for (const auto& t : {model->table_shot(), model->table_station()}) {
        // Guards against dropping too much: the columns of refractor 2, the highest one in use,
        // must remain.
        EXPECT_TRUE(t->column_exists("Velocity_2"));
        for (const char* c : {"DelayTime_3", "Velocity_3", "Error_3", "Elevation_3"}) EXPECT_FALSE(t->column_exists(c)) << c;
    }
    // The entry says what it changed: every shot and station row.
    const std::string title = "Copy branch velocities and delay times to shot/stations";
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{title + " / Copied the delay times and velocities of 2 refractors to 4 shots "
                                                "and 4 stations"});

    // A branch that assigns no refractor copies nothing, and says so.
    auto empty = squareModel(*merge, "E", 0);
    auto emptyPanel = panelOn(merge, empty);
    QSignalSpy emptyReloads(emptyPanel.get(), SIGNAL(reloadAll()));
    // Removes the message of the first copy, so that the comparison below sees the second one
    // alone.
    scope.ask->said.clear();
    testing::internal::CaptureStdout();
    emptyPanel->branch_CopyShotStation();
    testing::internal::GetCapturedStdout();
    // With nothing copied no reload is signalled, so views are not refreshed for no reason.
    EXPECT_EQ(emptyReloads.count(), 0);
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{title + " / Nothing copied: " + Branch::noRefractorHint()});
}

// A file that gives no branch location defining refractor 1 is refused with
// one message naming it: the model (branch files, every refractor's grids)
// stays byte for byte as it was, in memory and on disk.
TEST(DelayTimeAnalysisWidgets, BranchImportsRefuseFilesThatGiveNoBranch)
{
    auto merge = squareMerge("DTPanelRefusals");
    auto model = squareModel(*merge, "M", 2);
    testing::internal::CaptureStdout();
    // Writes the grids of both refractors first. Without them the comparison of stored bytes could
    // not show whether a refused import touches grid files.
    EXPECT_TRUE(model->branch_toGrids());
    testing::internal::GetCapturedStdout();
    const std::string modelFolder = merge->path_delayTime("M").text();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(modelFolder + "/grids.data")));
    auto panel = panelOn(merge, model);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool cardovane;
        const char* file;  // null: no such file
        std::string text;
    };
    // The refractor 2 row is well formed and in range, yet it is refused because no location
    // defines refractor 1. Several others hold rows that cannot be read, and these too must give
    // the one refusal, with no extra box about skipped lines.
    const Case cases[] = {
        {"shot table as branch CSV", false, "shots.csv", kShotCoordinatesCsv},
        {"header line only", false, "header.csv", "InverseSquare,50\n"},
        {"empty file", false, "empty.csv", ""},
        {"missing file", false, nullptr, ""},
        {"no location with refractor 1", false, "second.csv", "InverseSquare,500\n1000, 10, 20, 2, 1, 2, 3, 4\n"},
        {"shot table as Cardovane file", true, "shots.txt", kShotCoordinatesCsv},
        {"Cardovane file without locations", true, "none.xml", "<?xml version=\"1.0\"?><SegyDict/>"},
        {"missing Cardovane file", true, nullptr, ""},
    };
    // The folder of the merge's description file, which widens the comparison from the model's
    // folder to the whole merge.
    const std::string mergeFolder = QFileInfo(QString::fromStdString(merge->path_description().text())).path().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null file name leads to a path that is never written, for CSV and Cardovane alike.
        const QString path =
            c.file ? writeFixture(dir.filePath(c.file), c.text) : dir.filePath("absent.csv");
        // Taken anew for each case, after the fixture is written, so a change is blamed on the
        // import that made it.
        const auto before = storedBytes(mergeFolder);
        const size_t history = model->history().size();
        // A fresh scope per case starts with no recorded boxes, which is why exactly one can be
        // expected below.
        ScriptedAskScope scope;
        scope.ask->answers = {{path}};
        QSignalSpy changed(panel.get(), SIGNAL(branchChanged()));
        testing::internal::CaptureStdout();
        if (c.cardovane)
            panel->branch_importCardovane();
        else
            panel->branch_importCSV();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(scope.ask->boxes(),
                  std::vector<std::string>{"Cannot import branch / No branch location defining refractor 1 was read "
                                           "from " +
                                           path.toStdString() + ";\nthe branch assignment is unchanged."});
        EXPECT_EQ(changedFiles(before, storedBytes(mergeFolder)), std::vector<std::string>{});
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(model->history().size(), history);
        EXPECT_EQ(model->branch()->refractor_count(), 2);
        // The label must still show the old count, so a refused import may not leave the panel out
        // of step with the model.
        EXPECT_TRUE(panel->m_status->text().contains("2 refractors defined"));
    }
    // Still so once the model is opened again.
    testing::internal::CaptureStdout();
    // Fetches the model from the merge again, to check what was stored and not just the object
    // held in memory.
    auto reopened = merge->delayTime_get("M", true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->branch()->refractor_count(), 2);
    EXPECT_TRUE(reopened->grid_exists("DelayTime_2"));
}
