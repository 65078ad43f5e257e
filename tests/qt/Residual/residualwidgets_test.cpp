/*
 * Runs the residual statics dialog and its help window for real and checks what they show, refuse
 * and write back. A step queued in ModalAnswers acts on the dialog while the modal call blocks,
 * and the tests then compare the DataStore record that was passed in. Stand-alone and joint modes
 * differ in their fields and in how they open. OK writes to the record, whereas a refused OK or a
 * cancel must leave it as it was.
 */
#include "qt/Residual/residualwidgets.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/filelists.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Copies only the plain values, since string lists such as "fileWidget" are kept apart from them.
// Comparing the whole map also catches keys that were added unexpectedly.
std::map<std::string, std::string> valuesOf(const std::shared_ptr<DataStore>& record)
{
    std::map<std::string, std::string> out;
    for (const std::string& k : record->value_keys()) out[k] = record->value_get(k, "");
    return out;
}

// The step has to be queued first, because show_joint_dialog does not return until the dialog is
// closed. The result is true only when the dialog was accepted; the printed text goes to `out` if
// the caller wants it.
bool runDialog(const std::shared_ptr<DataStore>& record, bool joint, ModalAnswers::Step step, std::string* out = nullptr)
{
    ModalAnswers answers;
    answers.then(std::move(step));
    testing::internal::CaptureStdout();
    const bool accepted = ResidualWidgets::show_joint_dialog(record, joint);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return accepted;
}

}  // namespace

TEST(ResidualJointDialog, StandAloneOpensWithTheDefaultsAndWritesEveryValue)
{
    auto record = std::make_shared<DataStore>();
    // An old file list is stored on purpose: the dialog is expected to open with no files, and OK
    // has to replace this list, not extend it.
    record->stringList_set("fileWidget", {"/old/a.sgy"});
    std::map<std::string, QString> shown;
    std::string printed;
    const bool accepted = runDialog(record, false, ModalAnswers::accept([&](WidgetDialog* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (!e->objectName().isEmpty()) shown[e->objectName().toStdString()] = e->text();
        for (QCheckBox* b : d->findChildren<QCheckBox*>())
            shown[b->objectName().toStdString()] = b->isChecked() ? "on" : "off";
        EXPECT_TRUE(d->findChild<MultiSegyFileSelectionWidget*>()->m_files.isEmpty());
        EXPECT_EQ(d->findChildren<QTextBrowser*>().size(), 1);
        screenshot(*d, "residual_statics_standalone", 1100, 900);
        labeledControl<QLineEdit>(d, "NCOR: Bin search radius")->setText("3");
        labeledControl<QLineEdit>(d, "Statics name")->setText("run1");
        d->findChild<QLineEdit*>("outpath")->setText("/out/runs");
        d->findChild<QCheckBox*>("chk_offset")->setChecked(true);
        d->findChild<MultiSegyFileSelectionWidget*>()->m_files = {"/data/cmp.sgy"};
    }), &printed);
    ASSERT_TRUE(accepted);
    EXPECT_NE(printed.find("ResidualWidgets::show_joint_dialog( ) done"), std::string::npos);
    // Keys are the object names of the fields, which are also the keys used in the record. These
    // texts were taken before the step changed anything.
    const std::map<std::string, QString> initial = {
        {"leName", "EDITTHIS"},       {"leMinOff", "0"},           {"leMaxOff", "20000"},
        {"leMinTime", "500"},         {"leMaxTime", "1500"},       {"chk_compute_cmp", "on"},
        {"leGridSmooth", "2"},        {"leiter", "8"},             {"chk_offset", "off"},
        {"lemaxofftime", "24"},       {"leMaxShiftPilot", "24"},   {"leSubWindowsPilot", "2"},
        {"leMaxPicksPilot", "2"},     {"leMinCorrPilot", "0.4"},   {"chk_compute_ncorr", "on"},
        {"leMaxShiftNCOR", "24"},     {"leSubWindowsNCOR", "2"},   {"leMaxPicksNCOR", "2"},
        {"leMaxSep", "500"},          {"leMinCorrNCOR", "0.4"},    {"leBinSearchRadiusNCOR", "1"},
        {"outpath", ""},              {"dictFile", ""}};
    for (const auto& [key, value] : initial) EXPECT_EQ(shown[key], value) << key;
    auto values = valuesOf(record);
    // Three of these were edited in the step. "chk_compute_cmp" and "leiter" were not, which shows
    // that untouched defaults are written too, with a ticked box stored as "1".
    EXPECT_EQ(values["leName"], "run1");
    EXPECT_EQ(values["leBinSearchRadiusNCOR"], "3");
    EXPECT_EQ(values["chk_offset"], "1");
    EXPECT_EQ(values["chk_compute_cmp"], "1");
    EXPECT_EQ(values["leiter"], "8");
    EXPECT_EQ(values["outpath"], "/out/runs");
    EXPECT_EQ(record->stringList_get("fileWidget"), std::vector<std::string>{"/data/cmp.sgy"});
}

TEST(ResidualJointDialog, JointModeHidesTheRunNameAndOpensWithoutTheCmpTerm)
{
    auto record = std::make_shared<DataStore>();
    // Joint mode has no field for the name or the output path, so the stored values must survive
    // OK unchanged.
    record->value_set("leName", "keep");
    record->value_set("outpath", "/keep");
    // Stored as on, but joint mode opens with the box off, and OK then writes "0" over the stored
    // value.
    record->value_set_bool("chk_compute_cmp", true);
    record->value_set("leMinOff", "150");
    // Starts as true so that the check below fails if the step never ran.
    bool cmpAtOpening = true;
    ASSERT_TRUE(runDialog(record, true, ModalAnswers::accept([&](WidgetDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("leName"), nullptr);
        EXPECT_EQ(d->findChild<QLineEdit*>("outpath"), nullptr);
        EXPECT_EQ(d->findChildren<QTextBrowser*>().size(), 0);
        EXPECT_EQ(labeledControl<QLineEdit>(d, "Minimum offset")->text(), "150");
        cmpAtOpening = d->findChild<QCheckBox*>("chk_compute_cmp")->isChecked();
        screenshot(*d, "residual_statics_joint", 600, 900);
    })));
    EXPECT_FALSE(cmpAtOpening);
    EXPECT_EQ(record->value_get("chk_compute_cmp", ""), "0");
    EXPECT_EQ(record->value_get("leName", ""), "keep");
    EXPECT_EQ(record->value_get("outpath", ""), "/keep");
    EXPECT_EQ(record->value_get("leMinOff", ""), "150");
}

// OK refuses a number the job would replace by its default or a bound, and
// a run name that cannot be the output folder: the dialog stays open with
// what was typed, says why under the field, and the record is untouched.
TEST(ResidualJointDialog, OkRefusesNumbersTheJobCannotTake)
{
    // One refused entry: the field is found by its label, and `said` is the full message expected
    // under it. An empty `said` means that only the title is checked.
    struct Case {
        const char* name;
        bool joint;
        QString field, typed, said;
    };
    // The numbers sit just past a limit or are of the wrong kind: 4 where 1 to 3 is allowed, 0.95
    // where 0.9 is the end, and 8.5 where a whole number is needed.
    const std::vector<Case> cases = {
        {"radius not a number", false, "NCOR: Bin search radius", "abc",
         "\"NCOR: Bin search radius\": \"abc\" is not a whole number."},
        {"radius too wide", false, "NCOR: Bin search radius", "4",
         "\"NCOR: Bin search radius\" takes a whole number from 1 to 3."},
        {"iterations not whole", false, "Update iterations", "8.5",
         "\"Update iterations\": \"8.5\" is not a whole number."},
        {"correlation above its end", false, "PILOT: Minimum allowed cross-correlation", "0.95",
         "\"PILOT: Minimum allowed cross-correlation\" takes a number from 0.1 to 0.9."},
        {"joint, separation empty", true, "NCOR: Maximum trace-trace separation (ft/m)", "",
         "\"NCOR: Maximum trace-trace separation (ft/m)\" is empty: enter a number."},
        {"joint, offset not a number", true, "Maximum offset", "far",
         "\"Maximum offset\": \"far\" is not a number."},
        {"run name not a folder name", false, "Statics name", "a/b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<DataStore>();
        record->stringList_set("fileWidget", {"/data/cmp.sgy"});
        record->value_set("outpath", "/out/runs");
        // A new scope for each case starts with no messages, so exactly one is expected below.
        ScriptedAskScope scope;
        OkOutcome ok;
        // The step is written out instead of using accept, because the dialog stays open after the
        // refused OK. It has to cancel at the end or the modal call would not return.
        EXPECT_FALSE(runDialog(record, c.joint, [&](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            if (!d) return;
            // Files are set here as well because the stored list is not shown at opening, so the
            // typed field is what decides the outcome.
            d->findChild<MultiSegyFileSelectionWidget*>()->m_files = {"/data/cmp.sgy"};
            setLabeledText(d, c.field, c.typed);
            d->handleAccept();
            // Read before handleCancel, which closes the dialog and would hide whether OK had done
            // so.
            ok.closed = d->m_accepted || !d->isVisible();
            ok.texts[c.field] = labeledControl<QLineEdit>(d, c.field)->text();
            d->handleCancel();
        }));
        EXPECT_FALSE(ok.closed);
        // The fallback text makes a step that never reached the field fail with a readable message
        // instead of an exception.
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        const std::vector<std::string> said = scope.ask->of("message");
        ASSERT_EQ(said.size(), 1u);
        // Messages are recorded as title, " / " and text. The 3 extra characters are that
        // separator, so a longer title starting with the same words does not match.
        EXPECT_EQ(said[0].substr(0, c.field.size() + 3), c.field.toStdString() + " / ");
        if (!c.said.isEmpty()) EXPECT_EQ(said[0], c.field.toStdString() + " / " + c.said.toStdString());
        EXPECT_EQ(valuesOf(record), (std::map<std::string, std::string>{{"outpath", "/out/runs"}}));
        EXPECT_EQ(record->stringList_get("fileWidget"), std::vector<std::string>{"/data/cmp.sgy"});
    }
}

TEST(ResidualJointDialog, CancelWritesNothing)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("leMinOff", "7");
    EXPECT_FALSE(runDialog(record, false, ModalAnswers::reject()));
    // The dialog was full of default values, yet the record still holds its single entry: defaults
    // reach it through OK only.
    EXPECT_EQ(valuesOf(record), (std::map<std::string, std::string>{{"leMinOff", "7"}}));
}

TEST(ResidualJointDialog, HelpShowsTheJointSteps)
{
    ModalAnswers answers;
    QString html;
    answers.then(ModalAnswers::accept([&](WidgetDialog* d) {
        // Taken as plain text, so the phrases below match whatever markup surrounds them.
        html = d->findChild<QTextBrowser*>()->toPlainText();
        screenshot(*d, "residual_joint_help", 700, 750);
    }));
    EXPECT_TRUE(ResidualWidgets::show_joint_help());
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Joint inversion explanation");
    EXPECT_TRUE(html.contains("Step 2 - start VNS inversion"));
    EXPECT_TRUE(html.contains("BUT NO STATICS!"));
}
