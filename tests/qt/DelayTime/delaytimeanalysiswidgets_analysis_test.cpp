/*
 * Opens the analysis dialogs of a delay-time panel with scripted answers and checks what they
 * leave behind: job launches, stored options, messages and files. A test builds a square merge, a
 * saved model and a panel on both, queues its answers and then calls a menu action, which runs the
 * dialog and takes the next answer. The answers have to be queued first, because the menu call
 * comes back after its dialog has closed. Accepted dialogs are followed through the launch
 * recorder into the job's record; refused ones are checked for the message shown and for the
 * absence of a launch.
 */
#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The constructor's console output is caught and dropped. Googletest allows one stdout capture at
// a time, so call this before a test starts its own capture, not inside it.
std::unique_ptr<DelayTimeAnalysisWidgets> panelOn(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto panel = std::make_unique<DelayTimeAnalysisWidgets>(merge, model);
    testing::internal::GetCapturedStdout();
    return panel;
}

QString editText(QWidget* d, const QString& label)
{
    auto* e = labeledControl<QLineEdit>(d, label);
    return e ? e->text() : QStringLiteral("<none>");
}

// A file that cannot be opened gives the same empty array as an empty file. Where two readings are
// compared, a test that depends on the file being there has to check for content first, as the
// branch set test below does.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Follows one accepted ungridded run from the dialog's presets through the launch record to the
// model's files. Three refractors are used so that the limits of the middle one can be switched on
// while its neighbours stay at their defaults.
TEST(DelayTimeAnalysisSequences, UngriddedSequenceLaunchesWithStoredOptions)
{
    auto merge = squareMerge("DTSeqNoGrid");
    // Stored as 1000 while the dialog is expected to show 1300, so the later checks for
    // 1300.000000 in both data stores can only hold if OK wrote the shown value back.
    merge->dataStore()->value_set("WaterVelocity", "1000");
    auto model = squareModel(*merge, "M", 3);
    auto panel = panelOn(merge, model);
    LaunchRecorder recorder;
    // Filled while the dialog is open and compared after the menu call, when its controls can no
    // longer be read. Both this map and the counter are captured by reference and so have to
    // outlive the queued answer.
    std::map<std::string, std::string> shown;
    int limitRows = 0;
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        for (const char* label : {"Minimum # valid picks per shot/station", "Distance", "Water velocity",
                                  "Velocity smoothing radius (feet/meters)", "Linear compression factor (if applied)",
                                  "Nonlinear compression factor (if applied)"})
            shown[label] = editText(d, label).toStdString();
        // The comparison adds 0 or 1 per check box, which counts the limit rows: one per
        // refractor, 3 for this model.
        for (QCheckBox* b : d->findChildren<QCheckBox*>()) limitRows += b->text() == "Apply limits";
        auto* combo = labeledControl<QComboBox>(d, "Compression method");
        shown["compression"] = combo ? combo->currentText().toStdString() : "";
        // Refractor 2's limits applied.
        int k = 0;
        // The text test comes first, so k advances on "Apply limits" boxes alone; with ++k in
        // front, other check boxes would shift the count and tick a different refractor.
        for (QCheckBox* b : d->findChildren<QCheckBox*>())
            if (b->text() == "Apply limits" && ++k == 2) b->setChecked(true);
    });
    testing::internal::CaptureStdout();
    panel->menu_Analysis_Default_NoGrid();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown["Minimum # valid picks per shot/station"], "5");
    EXPECT_EQ(shown["Distance"], "2000");
    // The merge's stored 1000 is not what the dialog offers here.
    EXPECT_EQ(shown["Water velocity"], "1300");
    // The window's presets, not the jobs' defaults (2000, 2 and 1).
    EXPECT_EQ(shown["Velocity smoothing radius (feet/meters)"], "5000");
    EXPECT_EQ(shown["Linear compression factor (if applied)"], "1.5");
    EXPECT_EQ(shown["Nonlinear compression factor (if applied)"], "1.0");
    EXPECT_EQ(shown["compression"], "Linear compression");
    EXPECT_EQ(limitRows, 3);

    const std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    // The record is dereferenced on the next line, so a launch without one has to end the test
    // here.
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    EXPECT_EQ(launches[0].argument(), "SingleCPU");
    // The values are the texts of the record. The compression choice is stored as a number: "1"
    // belongs to the linear method shown above, and "2" is expected for the nonlinear one in the
    // gridded test.
    const std::map<std::string, std::string> expected = {
        {"ClassName", "DelayTimeJob_BigData"}, {"DTA_Analysis", "DTA_Analysis_Sequence"}, {"chkUseGrids", "0"},
        {"chk_memory", "1"}, {"Merge_Name", "DTSeqNoGrid"}, {"ModelName_DelayTime", "M"},
        {"Pick_Name", "Pick_User"}, {"leMinFold", "5"}, {"comboCompression", "1"}, {"chk_new_lse", "0"},
        {"leSmoothDtRadius", "300"}, {"leSmoothRadius", "5000"}, {"leLinearCompression", "1.5"}};
    // The "<absent>" default tells a key that was not written from one stored with an empty value,
    // and the key is printed on failure because all checks share this line.
    for (const auto& [key, value] : expected) EXPECT_EQ(r.value_get(key, "<absent>"), value) << key;
    EXPECT_EQ(r.value_get("VelmoraPath", ""), merge->projectPath());
    EXPECT_TRUE(r.value_exists("User"));
    // The raypath fold belongs to the gridded dialog, whose record is expected to hold 25 in the
    // next test.
    EXPECT_FALSE(r.value_exists("leRaypathFold"));
    // The limits as bytes: 20 entries, refractor 2 applied.
    const std::shared_ptr<Buffer> dtvl = r.buffer_get("DTVL");
    // The expected text below has 12 bytes ahead of the entries and 20 entries of 2 + 8 + 8 = 18
    // bytes, and 12 + 20 * 18 = 372. The comparison reads 372 bytes from the buffer, so a shorter
    // one has to stop the test here.
    ASSERT_EQ(dtvl->length(), 372u);
    const std::string entry = "0000 0000000000002440 00000000004CDD40";
    // Entries count from 0, so refractor 2 is the third: two default entries, the applied one,
    // then 17 more defaults from the loop (3 to 19) make 20.
    std::string hex = "D37D0100 E8030000 14000000" + entry + entry + "0100 0000000000002440 00000000004CDD40";
    for (int i = 3; i < 20; ++i) hex += entry;
    // The expected text is turned into bytes and back, so its grouping blanks do not take part in
    // the comparison and a failure prints both sides in the same form.
    EXPECT_EQ(bytesToHex(dtvl->data(), 372), bytesToHex(hexToBytes(hex).data(), 372));
    // Water velocity in model and merge, "%f".
    EXPECT_EQ(model->dataStore()->value_get("WaterVelocity", ""), "1300.000000");
    EXPECT_EQ(merge->dataStore()->value_get("WaterVelocity", ""), "1300.000000");
    // The record stays in the model's description.
    auto saved = VelmoraFileSystem::instance().dataStore_read(model->path_description());
    ASSERT_TRUE(saved);
    // The ungridded run also files its options under "GriddedAnalysisOptions". The gridded dialog
    // works on the same record, which is why the next test finds chk_memory there.
    EXPECT_EQ(saved->tree_get("GriddedAnalysisOptions")->value_get("chk_memory", ""), "1");
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(model->folder().child("Branch.csv")));
}

// Three dialogs run in a fixed order on one model: an accepted ungridded one, a cancelled gridded
// one and an accepted gridded one. The first has to come first, since it leaves the chk_memory
// entry that the last record is checked for.
TEST(DelayTimeAnalysisSequences, GriddedSequenceSharesTheRecordAndCancelWritesNothing)
{
    auto merge = squareMerge("DTSeqGrid");
    auto model = squareModel(*merge, "M", 1);
    auto panel = panelOn(merge, model);
    LaunchRecorder recorder;
    ModalAnswers answers;
    answers.ok();   // ungridded first
    answers.cancel();
    std::string compression;
    answers.ok([&](QWidget* d) {
        auto* combo = labeledControl<QComboBox>(d, "Compression method");
        compression = combo ? combo->currentText().toStdString() : "";
        // 6500 lies within the 800 to 6900 this field takes, so OK goes through; it comes back as
        // 6500.000000 from the model's store at the end.
        setLabeledText(d, "Water velocity", "6500");
    });
    testing::internal::CaptureStdout();
    panel->menu_Analysis_Default_NoGrid();
    // Collects the ungridded launch here, so that the take after the gridded run yields the
    // gridded launch alone.
    recorder.take(1);
    // Read after the ungridded run, which writes the description itself; a reading from before it
    // would differ without the cancelled dialog having done anything.
    const QByteArray before = fileBytes(model->path_description().text());
    panel->menu_Analysis_Default_Grid();
    EXPECT_EQ(fileBytes(model->path_description().text()), before) << "Cancel writes nothing";
    panel->menu_Analysis_Default_Grid();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(compression, "Nonlinear compression (RECOMMENDED)");
    const std::vector<Launch> launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "DelayTimeJob_Grid");
    EXPECT_EQ(r.value_get("chkUseGrids", ""), "1");
    EXPECT_EQ(r.value_get("comboCompression", ""), "2");
    EXPECT_EQ(r.value_get("leRaypathFold", ""), "25");
    EXPECT_EQ(r.value_get("chk_memory", "<absent>"), "1") << "left by the ungridded run";
    EXPECT_EQ(model->dataStore()->value_get("WaterVelocity", ""), "6500.000000");
}

// The two partial updates carry their own kind in DTA_Analysis and none of the velocity limits.
// The second half switches the same model to gridded analysis and expects both actions to refuse.
TEST(DelayTimeAnalysisSequences, UpdatesSendFreshRecordsOrRefuseGriddedModels)
{
    auto merge = squareMerge("DTSeqUpdates");
    auto model = squareModel(*merge, "M", 1);
    auto panel = panelOn(merge, model);
    LaunchRecorder recorder;
    ModalAnswers answers;
    answers.ok().ok();
    testing::internal::CaptureStdout();
    panel->menu_Analysis_JustDT();
    panel->menu_Analysis_JustV();
    testing::internal::GetCapturedStdout();
    const std::vector<Launch> launches = recorder.take(2);
    ASSERT_EQ(launches.size(), 2u);
    // A set makes the check independent of the order in which the two launches arrive. Two
    // launches of the same kind would collapse to one element and fail the comparison.
    std::set<std::string> kinds;
    for (const Launch& l : launches) {
        ASSERT_TRUE(l.record);
        kinds.insert(l.record->value_get("DTA_Analysis", ""));
        EXPECT_FALSE(l.record->buffer_exists("DTVL"));
        EXPECT_EQ(l.record->value_get("ClassName", ""), "DelayTimeJob_BigData");
        EXPECT_FALSE(l.record->value_exists("leSmooth")) << "no job smooths a refractor surface here";
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"DTA_Analysis_JustDT", "DTA_Analysis_JustV"}));

    // Set in the model's data store in memory after the panel was built, so the actions have to
    // look the flag up when they are called. The two queued answers are used up by now, and no
    // dialog is expected.
    model->dataStore()->value_set("Analysis_UseGrid", "1");
    ScriptedAskScope ask;
    panel->menu_Analysis_JustDT();
    panel->menu_Analysis_JustV();
    // Boxes are recorded as "title / text"; the vector holds the same line twice, one for each
    // refused action.
    EXPECT_EQ(ask.ask->of("critical"),
              (std::vector<std::string>(2, "Cannot perform operation / This option not available for gridded velocity analysis")));
    EXPECT_TRUE(recorder.take(1, 300).empty());
}

// OK refuses a pick count the jobs cannot take, a number left empty and a
// number out of the range its job takes it in: the dialog stays open with
// what was typed (with or without Return after it), says why under the
// field, and stores and starts nothing.
TEST(DelayTimeAnalysisSequences, OkRefusesCountsAndEmptyNumbers)
{
    auto merge = squareMerge("DTSeqRefusals");
    auto model = squareModel(*merge, "M", 1);
    auto panel = panelOn(merge, model);
    const QString fold = QStringLiteral("Minimum # valid picks per shot/station");
    struct Case {
        const char* name;
        // The menu call itself is kept, not a dialog, because every case opens its dialog twice,
        // without and with Return.
        std::function<void()> open;
        QString field, typed, said;
    };
    // The table covers three kinds of refusal, each with its own wording: empty (a single blank
    // counts as empty), unreadable, and out of range. The range can depend on the action: the
    // nonlinear factor starts at 1 in the gridded sequence and at 0.3 in the ungridded one, so 0.5
    // is refused in the first, while the second needs 0.2.
    const std::vector<Case> cases = {
        {"sequence, empty fold", [&] { panel->menu_Analysis_Default_NoGrid(); }, fold, "",
         "\"" + fold + "\" is empty: it takes a whole number from 1 to 10000000."},
        {"gridded sequence, no decimation", [&] { panel->menu_Analysis_Default_Grid(); },
         "Decimate picks (\"1\" means no decimation", "0",
         "\"Decimate picks (\"1\" means no decimation\" takes a whole number from 1 to 100."},
        {"sequence, empty water velocity", [&] { panel->menu_Analysis_Default_NoGrid(); }, "Water velocity", " ",
         "\"Water velocity\" is empty: enter a number."},
        {"gridded sequence, water velocity above its range", [&] { panel->menu_Analysis_Default_Grid(); },
         "Water velocity", "7000", "\"Water velocity\" takes a number from 800 to 6900."},
        {"delay times only, negative fold", [&] { panel->menu_Analysis_JustDT(); }, fold, "-3",
         "\"" + fold + "\" takes a whole number from 1 to 10000000."},
        {"velocities only, fold not a number", [&] { panel->menu_Analysis_JustV(); }, fold, "wide",
         "\"" + fold + "\": \"wide\" does not fit: it takes a whole number from 1 to 10000000."},
        {"sequence, negative smoothing percent", [&] { panel->menu_Analysis_Default_NoGrid(); },
         "Velocity smoothing radius (percent of max branch offset)", "-5",
         "\"Velocity smoothing radius (percent of max branch offset)\" takes a number from 10 to 1000."},
        {"gridded sequence, smoothing radius below its range", [&] { panel->menu_Analysis_Default_Grid(); },
         "Velocity smoothing radius (feet/meters)", "499",
         "\"Velocity smoothing radius (feet/meters)\" takes a number from 500 to 30000."},
        {"sequence, delay time smoothing not a number", [&] { panel->menu_Analysis_Default_NoGrid(); },
         "Delay time smoothing radius (ft/m)", "abc",
         "\"Delay time smoothing radius (ft/m)\": \"abc\" does not fit: it takes a number from 10 to 5000."},
        {"gridded sequence, no raypath fold", [&] { panel->menu_Analysis_Default_Grid(); },
         "Raypath fold cutoff (percent of average)", "0",
         "\"Raypath fold cutoff (percent of average)\" takes a number from 1 to 90."},
        {"gridded sequence, anisotropy above its range", [&] { panel->menu_Analysis_Default_Grid(); },
         "Maximum anisotropy (percent)", "16", "\"Maximum anisotropy (percent)\" takes a number from 0.1 to 15."},
        {"sequence, linear factor below 1", [&] { panel->menu_Analysis_Default_NoGrid(); },
         "Linear compression factor (if applied)", "0.5",
         "\"Linear compression factor (if applied)\" takes a number from 1 to 20."},
        {"gridded sequence, nonlinear factor below 1", [&] { panel->menu_Analysis_Default_Grid(); },
         "Nonlinear compression factor (if applied)", "0.5",
         "\"Nonlinear compression factor (if applied)\" takes a number from 1 to 20."},
        {"sequence, nonlinear factor below 0.3", [&] { panel->menu_Analysis_Default_NoGrid(); },
         "Nonlinear compression factor (if applied)", "0.2",
         "\"Nonlinear compression factor (if applied)\" takes a number from 0.3 to 20."},
    };
    // All runs share one panel and one model. That works because a refused OK stores nothing, so
    // one case cannot change what the next one starts from.
    for (const Case& c : cases)
        for (const bool withReturn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withReturn ? ", Return" : ""));
            // Made anew for every run, so the message list can be compared as a whole: exactly one
            // message, from this run.
            ScriptedAskScope scope;
            LaunchRecorder launches;
            const QByteArray description = fileBytes(model->path_description().text());
            const auto ok = pressOkWith(c.open, {{c.field, c.typed}}, withReturn);
            EXPECT_EQ(fileBytes(model->path_description().text()), description);
            EXPECT_FALSE(ok.closed);
            // Typed text has to survive the refusal unchanged. A label that is not found gives
            // "<no field>", which none of the cases types.
            EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
            EXPECT_EQ(scope.ask->of("message"),
                      std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
            EXPECT_TRUE(launches.none());
        }
}

// Fields the job reads only with a box ticked: the branch distance while far
// branches are left out, a refractor's velocity limits while they are
// applied. Unticked, their texts are not asked; ticked, they are refused as
// the job would take them, and limits that pass are launched as typed.
TEST(DelayTimeAnalysisSequences, FieldsOfATickedBoxAreCheckedOnlyWhileTicked)
{
    // With two refractors the last "Apply limits" box is refractor 2's, which is what the tick
    // helper below relies on.
    auto merge = squareMerge("DTSeqTicked");
    auto model = squareModel(*merge, "M", 2);
    auto panel = panelOn(merge, model);
    // Returns the minimum edit at [0] and the maximum at [1]. The result is empty when the dialog
    // has no row for that refractor, so callers that index it have to name one the model holds.
    const auto limitEdits = [](QWidget* d, int refractor) {
        std::vector<QLineEdit*> edits;
        for (QLabel* l : d->findChildren<QLabel*>()) {
            if (l->text() != QStringLiteral("Refractor %1").arg(refractor)) continue;
            auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
            int row = 0, column = 0, rs = 0, cs = 0;
            // The label's place in the grid gives the row; the edits are taken from columns 2 and
            // 3 of it. The two spans are required outputs of the call and are not used.
            grid->getItemPosition(grid->indexOf(l), &row, &column, &rs, &cs);
            for (int c : {2, 3}) edits.push_back(qobject_cast<QLineEdit*>(grid->itemAtPosition(row, c)->widget()));
        }
        return edits;
    };
    // The last box of that text (refractor 2's limits).
    const auto tick = [](QWidget* d, const QString& text) {
        QCheckBox* last = nullptr;
        for (QCheckBox* b : d->findChildren<QCheckBox*>())
            if (b->text() == text) last = b;
        // In a lambda this ends the lambda and not the test, but it keeps the null pointer from
        // being used below.
        ASSERT_NE(last, nullptr);
        last->setChecked(true);
    };
    struct Case {
        const char* name;
        const char* box;  // ticked, or none
        std::function<void(QWidget*)> type;
        const char* field;
        const char* said;  // empty: OK passes
    };
    // The unticked cases type texts that could not pass with the box ticked: "abc" is no distance
    // and no velocity. They go through because the box is off, which the ticked cases then confirm
    // from the other side.
    const std::vector<Case> cases = {
        {"far distance unticked", nullptr, [](QWidget* d) { setLabeledText(d, "Distance", "abc"); }, "", ""},
        {"far distance ticked", "Do not use if they are too far from nearest shot/station",
         [](QWidget* d) { setLabeledText(d, "Distance", "100"); }, "Distance",
         "\"Distance\" takes a number from 500 to 10000000."},
        {"limits unticked", nullptr,
         [&](QWidget* d) {
             limitEdits(d, 2)[0]->setText("abc");
             limitEdits(d, 2)[1]->setText("");
         },
         "", ""},
        {"limits ticked, minimum not a number", "Apply limits",
         [&](QWidget* d) { limitEdits(d, 2)[0]->setText("abc"); }, "Refractor 2 minimum velocity",
         "\"Refractor 2 minimum velocity\": \"abc\" is not a number."},
        {"limits ticked, empty maximum", "Apply limits", [&](QWidget* d) { limitEdits(d, 2)[1]->setText(""); },
         "Refractor 2 maximum velocity", "\"Refractor 2 maximum velocity\" is empty: enter a number."},
        {"limits ticked, maximum below minimum", "Apply limits",
         [&](QWidget* d) {
             // Both numbers are readable by themselves; it is the pair that is refused, and the
             // message goes to the maximum with the typed minimum, 3000, in its text.
             limitEdits(d, 2)[0]->setText("3000");
             limitEdits(d, 2)[1]->setText("2000");
         },
         "Refractor 2 maximum velocity",
         "\"Refractor 2 maximum velocity\" must be at least 3000 (the minimum velocity)."},
        {"limits ticked, passing", "Apply limits",
         [&](QWidget* d) {
             // Fractions are chosen so that rounding or shortening on the way to the job would
             // show in the comparison at the end.
             limitEdits(d, 2)[0]->setText("1234.5678");
             limitEdits(d, 2)[1]->setText("2345.25");
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope scope;
        LaunchRecorder launches;
        // Taken down inside the callback, because the dialog is gone once the menu call returns.
        bool closed = false;
        ModalAnswers answers;
        answers.then([&](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            if (c.box) tick(d, c.box);
            c.type(d);
            for (QLineEdit* e : d->findChildren<QLineEdit*>()) pressReturn(e);
            d->handleAccept();
            closed = d->m_accepted;
            // A refused OK leaves the dialog open, and the menu call would not return until
            // something closes it.
            if (!closed) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        panel->menu_Analysis_Default_NoGrid();
        testing::internal::GetCapturedStdout();
        // The first character decides: an empty text marks a case that is expected to pass.
        // Refused cases end with the continue below and do not reach the launch checks.
        if (*c.said) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(scope.ask->of("message"), std::vector<std::string>{std::string(c.field) + " / " + c.said});
            EXPECT_TRUE(launches.none());
            continue;
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(scope.ask->of("message").empty());
        const std::vector<Launch> l = launches.take(1);
        ASSERT_EQ(l.size(), 1u);
        // The case is picked by its name, so this text and the one in the table have to change
        // together; otherwise the limits are no longer read back.
        if (std::string(c.name) != "limits ticked, passing") continue;
        std::shared_ptr<Buffer> bytes = l[0].record->buffer_get("DTVL");
        // Puts the buffer back to its first byte, so the limits are read from their beginning.
        bytes->m_position = 0;
        DelayTime_VelocityLimits sent(bytes);
        EXPECT_TRUE(sent.entry_get(2)->Apply);
        // Compared exactly and without a tolerance: 1234.5678 has to reach the job as the same
        // double that the typed text stands for.
        EXPECT_EQ(sent.entry_get(2)->Minimum, 1234.5678);
        EXPECT_EQ(sent.entry_get(2)->Maximum, 2345.25);
    }
}

// A model saved with 0 refractors has no branch location to modify. The action has to return
// without a dialog and without asking the window to reload.
TEST(DelayTimeAnalysisSequences, ModifyNeedsARefractor)
{
    auto merge = squareMerge("DTSeqModify");
    auto panel = panelOn(merge, squareModel(*merge, "M", 0));
    // Nothing is queued; the object is here for its list of dialogs seen, which has to stay empty.
    ModalAnswers answers;
    QSignalSpy reloads(panel.get(), SIGNAL(reloadAll()));
    panel->menu_Analysis_Modify();
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_EQ(reloads.count(), 0);
}

// An analysis job must not run on an older branch set than the window
// shows: when the set cannot be saved the job is not started and the user
// is told, naming the file; once it can be saved the job starts.
TEST(DelayTimeAnalysisSequences, AnUnsavedBranchSetStartsNoJob)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where Branch.csv was
    } cases[] = {{"a folder in the way", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a merge name of its own, so the second does not start from files the
        // first one left.
        auto merge = squareMerge(std::string("DTSeqBranchFails") + (c.fullDisk ? "Full" : "Blocked"));
        auto model = squareModel(*merge, "M", 1);
        auto panel = panelOn(merge, model);
        const std::string csv = model->folder().child("Branch.csv").text();
        const QByteArray stored = fileBytes(csv);
        // Without content the later comparison with the stored bytes would also hold for a missing
        // file, since fileBytes gives an empty array for both.
        ASSERT_FALSE(stored.isEmpty());
        LaunchRecorder recorder;
        ScriptedAskScope ask;
        {
            // This block bounds the failure: the blocked path or the full disk lasts until its
            // closing brace. The checks after it then read the real Branch.csv again, and the last
            // launch can save.
            ModalAnswers answers;
            answers.ok().ok();
            // One of the two pointers is filled, depending on the case; the other stays null and
            // has no effect.
            std::unique_ptr<FileInTheWay> way;
            std::unique_ptr<FullDisk> full;
            if (c.fullDisk) full = std::make_unique<FullDisk>();
            else way = std::make_unique<FileInTheWay>(csv, true);
            testing::internal::CaptureStdout();
            panel->menu_Analysis_Default_NoGrid();
            panel->menu_Analysis_JustDT();
            testing::internal::GetCapturedStdout();
        }
        EXPECT_TRUE(recorder.take(1, 300).empty());
        // Each refusal names the file and why it could not be written.
        const std::string told = "Model not saved / The model could not be saved: cannot write " + csv + ": ";
        ASSERT_EQ(ask.ask->boxes().size(), 2u);
        for (const std::string& box : ask.ask->boxes()) {
            // Searching backwards from position 0 can match at the very start only, so this is a
            // "begins with" test.
            EXPECT_EQ(box.rfind(told, 0), 0u) << box;
            // The cause differs between the two cases, so its wording is left open; more than two
            // further characters have to follow the colon.
            EXPECT_GT(box.size(), told.size() + 2) << box;
        }
        EXPECT_EQ(fileBytes(csv), stored);

        // The same panel and model are used again after the two refusals. One launch and a box
        // count still at 2 show that the refusals left nothing behind that holds up a later job.
        ModalAnswers answers;
        answers.ok();
        testing::internal::CaptureStdout();
        panel->menu_Analysis_JustDT();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(recorder.take(1).size(), 1u);
        EXPECT_EQ(ask.ask->boxes().size(), 2u);
    }
}

// Every field of the analysis dialogs that feeds the delay-time jobs is
// bound to the job's declaration: each is swept with texts the job cannot
// take, and refused under its field with the job's range.
TEST(DelayTimeAnalysisSequences, EveryFieldThatFeedsTheJobTakesTheJobsRange)
{
    auto merge = squareMerge("DTSeqSweep");
    auto model = squareModel(*merge, "M", 1);
    auto panel = panelOn(merge, model);
    // Each entry passes a call that opens its dialog, so the sweep can open it as often as it
    // needs. All four act on the same panel and model.
    sweepDialogs({
        {"ungridded sequence", [&] { panel->menu_Analysis_Default_NoGrid(); }, nullptr},
        {"gridded sequence", [&] { panel->menu_Analysis_Default_Grid(); }, nullptr},
        {"delay times only", [&] { panel->menu_Analysis_JustDT(); }, nullptr},
        {"velocities only", [&] { panel->menu_Analysis_JustV(); }, nullptr},
    });
}
