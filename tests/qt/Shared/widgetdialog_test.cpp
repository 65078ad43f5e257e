#include "qt/Shared/widgetdialog.h"
#include "qt/Shared/tools_qt.h"

#include "qt/Shared/boxlayoutwidget.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include "data/Job/joboptions.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Tarnwick;

namespace {

// Runs `act` on the active modal dialog as soon as the dialog's event loop
// runs.
void whenShown(const std::function<void(QDialog*)>& act)
{
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        act(dialog);
    });
}

QPushButton* buttonNamed(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

void key(QWidget* target, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

}  // namespace

TEST(WidgetDialog, OnlyOkOrCloseAccepts)
{
    struct Case {
        const char* how;
        bool withCancel;
        bool accepted;
    };
    for (const Case& c : {Case{"Return", true, false}, Case{"Escape", true, false}, Case{"close", true, false},
                          Case{"Cancel", true, false}, Case{"OK", true, true}, Case{"Close window", false, true}}) {
        SCOPED_TRACE(c.how);
        auto* panel = new BoxLayoutWidget(new QVBoxLayout());
        QLineEdit* edit = panel->addLineEdit("12");
        // A button of the panel that had the focus before the field.
        auto* editor = new QPushButton("Edit dictionary", panel);
        panel->layout()->addWidget(editor);
        int edited = 0;
        QObject::connect(editor, &QPushButton::clicked, [&edited] { ++edited; });
        WidgetDialog dialog(nullptr, "Options", panel, c.withCancel);
        EXPECT_EQ(dialog.m_button->text(), c.withCancel ? "OK" : "Close window");
        EXPECT_EQ(buttonNamed(&dialog, "Cancel") != nullptr, c.withCancel);
        const QString how = c.how;
        whenShown([&](QDialog* shown) {
            if (how == "Return") {
                editor->setFocus();
                edit->setFocus();
                key(edit, Qt::Key_Return);
                key(shown, Qt::Key_Enter);
                // Still open: close it the ordinary way.
                EXPECT_TRUE(shown->isVisible());
                shown->reject();
            } else if (how == "Escape") {
                key(shown, Qt::Key_Escape);
            } else if (how == "close") {
                shown->close();
            } else {
                buttonNamed(shown, how)->click();
            }
        });
        dialog.exec();
        EXPECT_EQ(dialog.m_accepted, c.accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(edited, 0) << "Return pressed a button of the panel";
    }
}

// A check carried by a control of the panel: OK leaves the dialog open,
// with what was typed, while the check refuses; once it passes, OK accepts.
TEST(WidgetDialog, AcceptCheckKeepsTheDialogOpenWhileItRefuses)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout());
    QLineEdit* edit = panel->addLineEdit("a/b");
    int asked = 0;
    new DialogAcceptCheck(edit, [&](QWidget* parent) {
        ++asked;
        EXPECT_TRUE(qobject_cast<WidgetDialog*>(parent));
        return !edit->text().contains('/');
    });
    WidgetDialog dialog(nullptr, "Options", panel);
    whenShown([&](QDialog* shown) {
        buttonNamed(shown, "OK")->click();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(edit->text(), "a/b");
        edit->setText("ab");
        buttonNamed(shown, "OK")->click();
    });
    dialog.exec();
    EXPECT_TRUE(dialog.m_accepted);
    EXPECT_EQ(asked, 2);
}

// The one reading of a typed number: OK refuses what does not read whole, in
// the C locale, or lies outside the range, naming the field and the range;
// what passes is the value used, as typed.
TEST(WidgetDialog, TypedNumbersAreUsedAsTypedOrRefusedOnTheirField)
{
    struct Case {
        const char* text;
        bool count;
        const char* refusal;  // empty: accepted
        double value;
        double preview;  // what a preview draws with: 50 when the text does not read
    };
    const Case cases[] = {
        {"12.5", false, "", 12.5, 12.5},
        {" -3 ", false, "", -3.0, -3.0},
        {"1e1", false, "", 10.0, 10.0},
        {"100", false, "", 100.0, 100.0},
        {"abc", false, "\"Velocity\": \"abc\" is not a number.", 0, 50},
        {"", false, "\"Velocity\" is empty: enter a number.", 0, 50},
        {"12,5", false, "\"Velocity\": \"12,5\" is not a number.", 0, 50},
        {"5x", false, "\"Velocity\": \"5x\" is not a number.", 0, 50},
        {"inf", false, "\"Velocity\": \"inf\" is not a number.", 0, 50},
        // As the job launcher reads a record's number.
        {"0x10", false, "\"Velocity\": \"0x10\" is not a number.", 0, 50},
        {"-4", false, "\"Velocity\" takes a number from -3 to 100.", 0, -3},
        {"100.01", false, "\"Velocity\" takes a number from -3 to 100.", 0, 100},
        {"7", true, "", 7.0, 7.0},
        {"2.5", true, "\"Velocity\": \"2.5\" is not a whole number.", 0, 50},
        {"101", true, "\"Velocity\" takes a whole number from -3 to 100.", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.count ? " (count)" : ""));
        auto* panel = new BoxLayoutWidget(new QVBoxLayout());
        QLineEdit* edit = panel->addLineEdit(c.text);
        if (c.count) checkCountOnAccept(edit, "Velocity", -3, 100);
        else checkNumberOnAccept(edit, "Velocity", -3.0, 100.0);
        WidgetDialog dialog(nullptr, "Options", panel);
        // A preview takes what it can and leaves the field for OK to judge.
        EXPECT_EQ(c.count ? static_cast<double>(previewCount(edit, 50, -3, 100)) : previewNumber(edit, 50, -3, 100),
                  c.preview);
        // So does one within the check's own range, and so does a clamped
        // live read of the field, whatever range it names: none writes into it.
        EXPECT_EQ(c.count ? static_cast<double>(previewCount(edit, 50)) : previewNumber(edit, 50), c.preview);
        EXPECT_EQ(c.count ? static_cast<double>(Tools_Qt::readIntClamped(edit, 50, 10, 20))
                          : Tools_Qt::readDoubleClamped(edit, 50, 10, 20),
                  c.preview);
        EXPECT_EQ(edit->text(), c.text);
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(edit->text(), c.text);
        if (*c.refusal) {
            EXPECT_FALSE(dialog.m_accepted);
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{std::string("Velocity / ") + c.refusal});
            EXPECT_EQ(out, std::string("Refused Velocity: ") + c.refusal + "\n");
        } else {
            EXPECT_TRUE(dialog.m_accepted);
            EXPECT_TRUE(scope.ask->said.empty());
            EXPECT_EQ(c.count ? static_cast<double>(acceptedCount(edit)) : acceptedNumber(edit), c.value);
        }
    }
    // A field read without its check is a fault of the program, reported.
    QLineEdit unchecked("abc");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(acceptedNumber(&unchecked), 0.0);
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("its check would refuse"), std::string::npos) << said;
}

// A field bound to a declared option starts with what the record holds,
// else the window's preset, else the declared default, and keeps that text:
// OK takes it only as the declaration does, and refuses an empty one rather
// than filling it in.
TEST(WidgetDialog, ABoundFieldStartsWithTheRecordThenThePresetThenTheDefault)
{
    static const JobOptions declared{JobOption::number("leSize", 100.0, 10.0, 1000.0)};
    struct Case {
        const char* what;
        const char* held;    // null: the record does not hold the key
        const char* preset;  // empty: the window has none
        const char* shown;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"the record's value over the preset", "250", "200", "250", ""},
        {"the preset over the default", nullptr, "200", "200", ""},
        {"the default without a preset", nullptr, "", "100", ""},
        {"an empty value the record holds", "", "200", "", "\"Bin size\" is empty: it takes a number from 10 to 1000."},
        {"a preset outside the range", nullptr, "5", "5", "\"Bin size\" takes a number from 10 to 1000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataStore record;
        if (c.held) record.value_set("leSize", c.held);
        auto* panel = new BoxLayoutWidget(new QVBoxLayout());
        QLineEdit* edit = panel->addLineEdit(optionText(declared, "leSize", &record, QString::fromUtf8(c.preset)));
        checkOptionOnAccept(edit, "Bin size", declared, "leSize");
        EXPECT_EQ(edit->text(), c.shown);
        WidgetDialog dialog(nullptr, "Options", panel);
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(dialog.m_accepted, !*c.refusal);
        if (*c.refusal) EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{std::string("Bin size / ") + c.refusal});
    }
}

// A bound number whose window hangs on other options is refused outside the
// window that the dialog's other bound fields give it, as the launcher
// refuses the record, the fields named by their labels; a basis that does
// not read is left to its own field's check.
TEST(WidgetDialog, ABoundNumberIsRefusedOutsideTheWindowItsOtherFieldsGive)
{
    static const JobOptions declared{
        JobOption::number("lo", 1000.0, 200.0, 4000.0),
        JobOption::derivedNumber("hi", 200.0, 5000.0).placedBy([](const JobOptions& d, DataStore& o) {
            const double lo = d.number(o, "lo");
            return JobOption::Window{lo, lo, 5000.0, "\"lo\"", lo};
        }),
        JobOption::derivedNumber("next", 300.0, 7000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return d.windowFrom(o, "hi", 500.0, 100.0, 2000.0);
        }),
    };
    struct Case {
        const char* lo;
        const char* hi;
        const char* next;
        const char* refusal;  // empty: accepted
    };
    for (const Case& c : {
             Case{"1000", "1000", "1800", ""},
             Case{"2000", "1000", "3000", "Fastest / \"Fastest\" takes a number from 2000 to 5000 while \"Slowest\" is 2000."},
             Case{"1000", "4000", "1800", "Next / \"Next\" takes a number from 4100 to 6000 while \"Fastest\" is 4000."},
             Case{"1000", "1000", "3000.5", "Next / \"Next\" takes a number from 1100 to 3000 while \"Fastest\" is 1000."},
             Case{"abc", "1000", "1800", "Slowest / \"Slowest\": \"abc\" does not fit: it takes a number from 200 to 4000."},
         }) {
        SCOPED_TRACE(std::string(c.lo) + " " + c.hi + " " + c.next);
        GridLayoutWidget* grid = new GridLayoutWidget(3, 3);
        checkOptionOnAccept(grid->addLabeledLineEdit("Slowest", c.lo, 0), "Slowest", declared, "lo");
        checkOptionOnAccept(grid->addLabeledLineEdit("Fastest", c.hi, 1), "Fastest", declared, "hi");
        checkOptionOnAccept(grid->addLabeledLineEdit("Next", c.next, 2), "Next", declared, "next");
        WidgetDialog dialog(nullptr, "Options", grid);
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(dialog.m_accepted, !*c.refusal);
        if (*c.refusal) EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.refusal});
    }
}

// The dialog sweep names each field a user types into that is neither bound
// to a declared option nor marked as feeding none, by its label or its
// name; a spin box's own edit and a read-only field are no such fields.
TEST(WidgetDialog, TheSweepNamesEveryFieldNeitherBoundNorMarked)
{
    static const JobOptions declared{JobOption::number("leSize", 100.0, 10.0, 1000.0)};
    GridLayoutWidget grid(3, 3);
    checkOptionOnAccept(grid.addLabeledLineEdit("Bin size", "100", 0), "Bin size", declared, "leSize");
    feedsNoOption(grid.addLabeledLineEdit("Scan count", "10", 1), "how much the list scans");
    grid.addLabeledLineEdit("Shown", "x", 2)->setReadOnly(true);
    grid.addWidget(new QSpinBox, 3, 1);
    // Checked, but with a range of its own rather than the job's.
    checkNumberOnAccept(grid.addLabeledLineEdit("Typed", "5", 4), "Typed", 0, 10);
    grid.addLineEdit("7", 5, 1)->setObjectName("leOther");
    EXPECT_EQ(Tarnwick::Test::unboundFields(&grid), (std::vector<std::string>{"\"Typed\"", "leOther"}));
}

TEST(WidgetDialog, GridsKeepTheirHeightOtherWidgetsGrow)
{
    auto* grid = new GridLayoutGroupBox("Range");
    grid->addLabeledLineEdit("Minimum", "0", 0);
    WidgetDialog gridDialog(nullptr, "Grid", grid, 1000, 800);
    // The test screen (800 x 800) has no room for 1000 x 800 and a title
    // bar: the minimum size stays within it. A size that fits is kept.
    const QSize room = gridDialog.screen()->availableGeometry().size();
    EXPECT_LE(gridDialog.minimumWidth(), room.width());
    EXPECT_LE(gridDialog.minimumHeight() + 40, room.height());
    EXPECT_GE(gridDialog.minimumHeight(), room.height() - 60);
    EXPECT_EQ(WidgetDialog(nullptr, "Small", new QWidget(), 300, 200).minimumSize(), QSize(300, 200));
    gridDialog.resize(1000, 800);
    gridDialog.show();
    QApplication::processEvents();
    EXPECT_LT(grid->height(), 300) << "the free room goes below the grid";

    auto* plain = new QWidget();
    WidgetDialog plainDialog(nullptr, "Plain", plain, true);
    plainDialog.resize(600, 800);
    plainDialog.show();
    QApplication::processEvents();
    EXPECT_GT(plain->height(), 600);
}

TEST(WaitDialog, DestructorHidesAndSaysSo)
{
    testing::internal::CaptureStdout();
    {
        WaitDialog wait(nullptr, "Please wait", "Sorting traces...");
        wait.show();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WaitDialog::~WaitDialog()\n");
}

TEST(SuggestionDialog, ChoicesAndTheQuitSwitch)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    const std::string file = app.defaults_file_path().text();
    struct Case {
        const char* name;
        QStringList suggestions;
        bool quit;
        const char* press;  // a suggestion, "Close window" or "Escape"
        int index;
        bool switchedOff;
    };
    for (const Case& c : {Case{"pick", {"Open picks", "Run statics"}, true, "Run statics", 1, true},
                          Case{"same texts", {"Again", "Again"}, false, "Again", 1, false},
                          Case{"close checked", {"A"}, true, "Close window", -999, true},
                          Case{"escape checked", {"A"}, true, "Escape", -999, false},
                          Case{"empty", {}, false, "Close window", -999, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(app.suggestions_set(true));
        const QString press = c.press;
        const bool quit = c.quit;
        whenShown([&](QDialog* shown) {
            shown->findChild<QCheckBox*>()->setChecked(quit);
            if (press == "Escape")
                key(shown, Qt::Key_Escape);
            else
                buttonNamed(shown, press)->click();
        });
        EXPECT_EQ(SuggestionDialog::showSuggestions(nullptr, "Suggested next step", c.suggestions), c.index);
        EXPECT_EQ(app.suggestions_get(), !c.switchedOff);
        // The switch is in the saved defaults file, not only in memory.
        auto saved = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(file));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->value_get("SuggestionsOn", "?"), c.switchedOff ? "0" : "1");
    }
}

TEST(WidgetDialog, AnOptionDialogLooksRight)
{
    auto* grid = new GridLayoutGroupBox("Export statics", 3, 3);
    grid->addLabeledLineEdit("File name", "statics.csv", 0);
    grid->addLabeledComboStringListFrom("Model", 1, {"DelayTime_1", "DelayTime_2"});
    grid->addCheckBox("Include elevation", 2, 1);
    WidgetDialog dialog(nullptr, "Export options", grid, true);
    dialog.resize(420, 260);
    dialog.show();
    QApplication::processEvents();
    // The buttons sit at the left end of the bottom row, Cancel first.
    QPushButton* cancel = buttonNamed(&dialog, "Cancel");
    ASSERT_TRUE(cancel);
    EXPECT_LT(cancel->mapTo(&dialog, QPoint()).x(), dialog.m_button->mapTo(&dialog, QPoint()).x());
    EXPECT_GT(dialog.m_button->mapTo(&dialog, QPoint()).y(), grid->geometry().bottom());
    const QImage image = dialog.grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) image.save(QString(dir) + "/f70-dialog.png");
}
