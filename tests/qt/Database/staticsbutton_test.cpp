/*
 * Tests the statics button by triggering entries of its menu and checking what the user and the
 * disk get to see. Each test builds its own StaticsMerge, puts a StaticsButton on the merge and
 * hands it the delay-time model before an entry is triggered. Because an entry may run a modal
 * dialog, the answers and the recorders of boxes and opened folders are set up before the trigger,
 * and their records are read once it has returned. Outcomes are then judged from those records,
 * from signal counts, from the stored user defaults and from the files written under the merge or
 * model folder.
 */
#include "qt/Database/staticsbutton.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/Database/staticsexportcolumnwidget.h"
#include "qt/Shared/widgetdialog.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Database/statics_export_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/qt/Database/statics_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The entries of a menu and its submenus, "Sub/Entry", separators as "-".
std::vector<std::string> entries(const QMenu* menu, const std::string& prefix = std::string())
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back("-");
        } else if (a->menu()) {
            // The recursion hands the submenu's title down as a longer prefix, so "Set to a
            // constant" inside "Final datum" comes out as "Final datum/Set to a constant". The
            // submenu gets no line of its own, and an empty one would leave no trace in the list.
            for (const auto& e : entries(a->menu(), prefix + a->text().toStdString() + "/")) out.push_back(e);
        } else {
            out.push_back(prefix + a->text().toStdString());
        }
    }
    return out;
}

// Reads a file given by its full path, which root_path_of first turns into the form that text_read
// takes. The outcome of the read is not passed on, so a caller must check the number of lines
// before it indexes them.
std::vector<std::string> lines(const QString& path)
{
    std::vector<std::string> out;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), out, true);
    return out;
}

}  // namespace

TEST(StaticsButton, MenuAndModels)
{
    StaticsMerge f;
    StaticsButton b(f.merge.m_merge);
    EXPECT_EQ(b.text(), "Statics");
    // The whole list is compared, so a new, renamed or moved entry or separator fails here. The
    // other tests look entries up by these same labels through menuEntry, so a changed label must
    // be changed there too.
    EXPECT_EQ(entries(b.menu()),
              (std::vector<std::string>{"Shortcut", "-", "Compute zero-mean statics through V0 + kZ model", "-",
                                        "Final datum/Set to a constant",
                                        "Final datum/Compute using database column (elevation, for example)",
                                        "Final datum/Import datum from another model or project",
                                        "Intermediate datum/Set to a constant",
                                        "Intermediate datum/Compute using database column (refractor surface, for "
                                        "example)",
                                        "Intermediate datum/Compute using velocity",
                                        "Intermediate datum/Import datum from another model or project", "-",
                                        "Compute elevation statics", "-",
                                        "Export statics - all statics fields saved in three files",
                                        "Export statics - one statics field per file", "-",
                                        "Compute statics difference"}));
    b.setModelDT(f.model);
    EXPECT_EQ(b.m_model.get(), f.model.get());
    EXPECT_EQ(b.m_shotTable, f.model->table_shot());
    b.clearModels();
    EXPECT_EQ(b.m_modelDT, nullptr);
    EXPECT_EQ(b.m_shotTable, nullptr);
}

// "Shortcut" checks the delay-time model before it shows the panel; a
// solution without refractor elevations names the step that makes them.
TEST(StaticsButton, ShortcutRefusesAModelWithoutRefractorsOrSolution)
{
    // One refusal: whether the fixture is built with a refractor, the station column to take away
    // ("" for none), and the full text of the expected box as "title / text".
    struct Case {
        bool refractor;
        const char* drop;
        std::string box;
    };
    for (const Case& c : {Case{false, "", std::string("Cannot compute statics / ") + Branch::noRefractorHint()},
                          Case{true, "DelayTime_1",
                               "Cannot compute statics / Must first compute a delay time solution,\nthen compute a "
                               "model"},
                          Case{true, "Elevation_1",
                               "Cannot compute statics / Must compute a valid model first\n(no refractor elevation "
                               "\"Elevation_1\": run Model \u2192 \"Shortcut - assign weathering velocity\")"}}) {
        StaticsMerge f(c.refractor);
        // Tests the first character, so the empty string of the first case drops nothing. The
        // third case drops Elevation_1 but keeps DelayTime_1, which gets it past the check for a
        // solution and on to the one for refractor elevations.
        if (*c.drop) f.model->table_station()->column_drop(c.drop);
        ScriptedAskScope scope;
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.model);
        QSignalSpy modified(&b, &StaticsButton::modelModified);
        menuEntry(b.menu(), "Shortcut")->trigger();
        // Comparing with a list of one element also proves that the checks stop at the first
        // failure and show no second box.
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(modified.count(), 0);
    }
}

// "Shortcut" computes the statics the dialog describes; the three-file
// export then carries them, and the folder is opened.
TEST(StaticsButton, ShortcutThenThreeFileExport)
{
    StaticsMerge f;
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.model);
    QSignalSpy modified(&b, &StaticsButton::modelModified);
    {
        // The block ends the life of this ModalAnswers before the export below makes its own, so
        // each m_seen holds just the dialogs of one step.
        ModalAnswers answers;
        // The form's width, shown and needed, the room on the screen, the
        // dialog's height and where its OK button ends.
        int formWidth = 0, shownWidth = 0, screenHeight = 0, dialogHeight = 0, okBottom = 0;
        // Runs while the dialog is open inside trigger(), so sizes are copied into the locals
        // above to be compared after the dialog is gone. A failing ASSERT in here leaves the
        // lambda only; the test itself goes on.
        answers.ok([&](QWidget* dialog) {
            auto* w = dialog->findChild<StaticsComputationWidget*>();
            ASSERT_NE(w, nullptr);
            formWidth = w->minimumSizeHint().width();
            shownWidth = w->width();
            screenHeight = dialog->screen()->availableGeometry().height();
            dialogHeight = dialog->height();
            QPushButton* ok = qobject_cast<WidgetDialog*>(dialog)->m_button;
            // The point at the button's lower edge, translated into the dialog's coordinates, can
            // be compared directly with the dialog's height even if the button sits in nested
            // widgets.
            okBottom = ok->mapTo(dialog, QPoint(0, ok->height())).y();
            w->m_leName->setText("KA");
            // Looking the item up by its text keeps the test independent of the order in the list.
            // A text that is not found gives -1, which would leave the combo box without a
            // selection.
            w->m_cmbIntermediate->setCurrentIndex(w->m_cmbIntermediate->findText("Reset intermediate to constant"));
            w->m_leIntermediate->setText("50");
            w->m_cmbFinal->setCurrentIndex(w->m_cmbFinal->findText("Reset final to constant"));
            w->m_leFinal->setText("100");
            w->m_leRepVel->setText("2500");
            // Chosen by position, unlike the two combo boxes above, so reordering this list would
            // silently change what is computed.
            w->m_cmbTie->setCurrentIndex(3);
        });
        // Keeps whatever the computation prints out of the test log. GoogleTest allows one stdout
        // capture at a time, so each CaptureStdout must be closed by its GetCapturedStdout before
        // the next one starts.
        testing::internal::CaptureStdout();
        menuEntry(b.menu(), "Shortcut")->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Compute statics");
        // The form and the dialog's buttons are taller than the test screen
        // (800 high): the dialog fits the screen with its OK button, and the
        // form keeps its width.
        EXPECT_LE(dialogHeight, screenHeight);
        EXPECT_LE(okBottom, dialogHeight);
        EXPECT_GE(shownWidth, formWidth);
    }
    // A successful computation announces the change exactly once; the refused ones in the test
    // above must not announce it at all.
    EXPECT_EQ(modified.count(), 1);

    OpenedFolders opened;
    ModalAnswers answers;
    testing::internal::CaptureStdout();
    menuEntry(b.menu(), "Export statics - all statics fields saved in three files")->trigger();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Statics exported");
    ASSERT_EQ(opened.m_urls.size(), 1u);
    const QString folder = opened.m_urls[0].toLocalFile();
    // The message must name the same folder that was opened, and the next check places that folder
    // below StaticsExport in the merge's folder.
    EXPECT_TRUE(answers.m_seen[0].text.endsWith(folder));
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(f.merge.m_folder + "/StaticsExport/")));
    const auto legend = exportFile(folder, "_legend.txt", true);
    ASSERT_GE(legend.size(), 5u);
    EXPECT_EQ(legend[0], "----------------BEGIN DELAY TIME MODELS-------------------------");
    // One V_ column per statics column; the legend names the one of Statics_KA.
    const std::string exportName = exportedName(legend, "", "Statics_KA");
    ASSERT_FALSE(exportName.empty());
    // The expected values result from the numbers typed into the form together with the fixture's
    // data, so a change to either may call for new ones.
    for (const auto& [suffix, expected] :
         std::vector<std::pair<QString, std::string>>{{"_shot.csv", "-12.666667"}, {"_station.csv", "-25.333333"}}) {
        const auto csv = exportFile(folder, suffix, true);
        ASSERT_EQ(csv.size(), 2u) << suffix.toStdString();
        const QStringList header = QString::fromStdString(csv[0]).split(',');
        // The column is found through its header, so other exported columns may come before it.
        // With the name at index 3, for instance, the fourth value of the data row is compared.
        const int c = header.indexOf(QString::fromStdString(exportName));
        ASSERT_GE(c, 0);
        // value(c) gives an empty string when the row is shorter than the header, so a truncated
        // row fails the comparison instead of reading out of range.
        EXPECT_EQ(QString::fromStdString(csv[1]).split(',').value(c).toStdString(), expected);
    }
}

// "One statics field per file": the column choice dialog, the choices kept
// for the user, and one shot and one station file pair per statics column.
TEST(StaticsButton, OneFieldPerFileExport)
{
    StaticsMerge f;
    {
        ScriptedAskScope scope;
        // Runs the computation on the widget directly, without button or dialog, because this test
        // only needs a Statics_KA column to export. Fields not set here keep the values the widget
        // starts with.
        StaticsComputationWidget w(f.merge.m_merge, f.model, nullptr, nullptr);
        w.m_leName->setText("KA");
        w.m_cmbTie->setCurrentIndex(3);
        testing::internal::CaptureStdout();
        w.do_stuff();
        testing::internal::GetCapturedStdout();
    }
    // The column choice is kept in the user defaults and would carry over from an earlier run.
    // Emptying both lists makes the panels start from default_selection(), which the check on the
    // Shot panel relies on.
    VelmoraAppData::instance().defaults_get()->stringList_set("Shot_StaticsColumns", {});
    VelmoraAppData::instance().defaults_get()->stringList_set("Station_StaticsColumns", {});
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.model);
    OpenedFolders opened;
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        auto panels = dialog->findChildren<StaticsExportColumnWidget*>();
        ASSERT_EQ(panels.size(), 2);
        // The test does not rely on the order in which the two panels are found: after the swap,
        // index 0 is Shot and index 1 is Station.
        if (panels[0]->m_tableName != "Shot") std::swap(panels[0], panels[1]);
        EXPECT_EQ(panels[1]->m_tableName, "Station");
        EXPECT_EQ(panels[0]->m_selection, StaticsExportColumnWidget::default_selection());
        // The station panel: "Elevation" clicked again adds nothing; cleared,
        // then "PointNumber" chosen.
        panels[1]->clear();
        // Gives the row of a column in the list of available ones. A name that is missing gives
        // the size of the list, one past the last row.
        const auto rowOf = [&](const std::string& name) {
            const auto& a = panels[1]->m_available;
            return static_cast<int>(std::find(a.begin(), a.end(), name) - a.begin());
        };
        panels[1]->handleRowChanged(rowOf("PointNumber"));
        // The same row a second time: the name must not be added twice, which shows in the stored
        // list checked after the export.
        panels[1]->handleRowChanged(rowOf("PointNumber"));
        screenshot(*dialog, "statics_select_csv_columns", 700, 500);
    });
    menuEntry(b.menu(), "Export statics - one statics field per file")->trigger();
    // Two dialogs pass: the column choice, answered by the lambda above, and then the closing
    // message, which is recorded although no answer was scripted for it.
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[0].title, "Select CSV columns");
    EXPECT_EQ(answers.m_seen[1].title, "Statics exported");
    // STATIC_FIELD is a placeholder that remains in the choice after clear(). In each file it
    // becomes the statics column being exported, so the stored "PointNumber", "STATIC_FIELD" gives
    // the header "PointNumber,Statics_KA" below.
    EXPECT_EQ(VelmoraAppData::instance().defaults_get()->stringList_get("Station_StaticsColumns"),
              (std::vector<std::string>{"PointNumber", "STATIC_FIELD"}));
    ASSERT_EQ(opened.m_urls.size(), 1u);
    const QString model = opened.m_urls[0].toLocalFile() + "/DelayTime/dt/";
    for (const char* file : {"KA___shot.csv", "KA___shot.txt", "KA___station.csv", "KA___station.txt"})
        EXPECT_TRUE(QFile::exists(model + file)) << file;
    const auto station = lines(model + "KA___station.csv");
    ASSERT_EQ(station.size(), 2u);
    EXPECT_EQ(station[0], "PointNumber,Statics_KA");
}

// "Shortcut" whose computation is refused keeps its dialog open with what was
// typed, tells why once and leaves the stored statics and history as they
// were: an empty name, and a disk that takes no more bytes.
TEST(StaticsButton, RefusedComputationKeepsTheDialog)
{
    // The name to type, whether the disk is full during the computation, and how the box must
    // begin. Only the beginning is given because a reason follows the colon when saving fails.
    struct Case {
        const char* name;
        bool fullDisk;
        const char* box;
    };
    for (const Case& c : {Case{"", false, "Cannot compute statics / Please enter a name"},
                          Case{"KA", true, "Statics not saved / The statics \"Statics_KA\" could not be saved: "}}) {
        SCOPED_TRACE(c.box);
        StaticsMerge f;
        // The history before the attempt; both the file and the model's history in memory are
        // compared with it afterwards.
        std::vector<std::string> history;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(f.folder + "/History.txt"), history, true);
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.model);
        ScriptedAskScope scope;
        ModalAnswers answers;
        bool stayedOpen = false;
        QString typed;
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            auto* w = dialog->findChild<StaticsComputationWidget*>();
            ASSERT_NE(w, nullptr);
            w->m_leName->setText(c.name);
            w->m_leRepVel->setText("2345");
            w->m_cmbTie->setCurrentIndex(3);
            {
                FullDisk full;
                // FullDisk is made in both cases and lifted at once for the empty name, so that
                // this refusal comes from the name alone. The enclosing block limits it to the
                // accept step.
                if (!c.fullDisk) full.restore();
                testing::internal::CaptureStdout();
                d->handleAccept();
                testing::internal::GetCapturedStdout();
            }
            // The state and the typed text are read before handleCancel, which closes the dialog
            // that the refused accept left open.
            stayedOpen = !d->m_accepted && d->isVisible();
            typed = w->m_leRepVel->text();
            d->handleCancel();
        });
        menuEntry(b.menu(), "Shortcut")->trigger();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(typed, "2345");
        const auto boxes = scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 can match only at the very start, so this tests for a prefix and
        // accepts any reason after it.
        EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
        std::vector<std::string> after;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(f.folder + "/History.txt"), after, true);
        EXPECT_EQ(after, history);
        // No column file may remain in the shot table, not even a partly written one from the full
        // disk.
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(f.folder + "/ShotTable/Statics_KA")));
        EXPECT_EQ(f.model->history(), history);
    }
}

// An export that cannot be written says so and why, and opens no folder; a
// merge without any statics field has nothing to export one field per file,
// and the entry says so and makes no folder.
TEST(StaticsButton, RefusedExportsOpenNothing)
{
    // The entry to trigger, whether the merge has a statics field, and how the message must begin
    // and what else it must contain.
    struct Case {
        const char* entry;
        bool staticsField;
        const char* starts;
        const char* holds;
    };
    const char* all = "Export statics - all statics fields saved in three files";
    const char* perField = "Export statics - one statics field per file";
    for (const Case& c : {Case{all, true, "The export failed: cannot write ", "is not a folder"},
                          Case{perField, true, "The export failed: cannot write ", "is not a folder"},
                          Case{perField, false, "The merge has no statics field", "no folder was made"}}) {
        SCOPED_TRACE(std::string(c.entry) + (c.staticsField ? "" : ", no statics field"));
        StaticsMerge f;
        // Sets the column directly, without a computation. The value 1.5 is not checked; the
        // column only has to exist.
        if (c.staticsField) f.setColumn("Statics_KA", 1.5);
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.model);
        std::optional<FileInTheWay> file;
        // A plain file takes the place of the StaticsExport folder, so the export cannot create
        // anything below it. It is made only in the cases with a statics field, and being declared
        // after the fixture it goes away before the fixture does.
        if (c.staticsField) file.emplace(f.merge.m_folder + "/StaticsExport");
        OpenedFolders opened;
        ModalAnswers answers;
        // Accepts the column choice that the per-field entry shows before it exports. The number
        // of dialogs can thus differ between the entries, which is why the checks below look at
        // the last one seen.
        answers.ok();
        testing::internal::CaptureStdout();
        menuEntry(b.menu(), c.entry)->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(answers.m_seen.empty());
        EXPECT_EQ(answers.m_seen.back().title, "Statics not exported");
        EXPECT_TRUE(answers.m_seen.back().text.startsWith(c.starts)) << answers.m_seen.back().text.toStdString();
        EXPECT_TRUE(answers.m_seen.back().text.contains(c.holds));
        // Checked only without a statics field, since in the other cases the blocking file itself
        // stands at this path.
        if (!c.staticsField)
            EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
                VelmoraAppData::root_path_of(f.merge.m_folder + "/StaticsExport")));
        EXPECT_TRUE(opened.m_urls.empty());
    }
}
