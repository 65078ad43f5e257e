// The three synthetic-data generator dialogs, driven offscreen: what their
// job records hold, what the defaults record remembers, and what Cancel
// leaves alone. The starts are caught by the launch recorder.
#include "qt/Synthetic/syntheticdialogs.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Fill = std::function<void(QWidget*)>;

// Runs a generator with its one dialog answered by `fill` then OK (or
// Cancel); the records started and the standard output.
std::vector<Launch> runGenerator(const std::function<void()>& open, const Fill& fill, bool ok,
                                 std::string* out = nullptr, std::vector<SeenModal>* seen = nullptr)
{
    // The recorder is set up before the dialog opens and is read after the scripted answers are
    // gone, so a start made while the dialog closes is caught as well. It has to stay outside the
    // inner block, because the return takes the records from it.
    LaunchRecorder launches;
    std::vector<Launch> started;
    {
        // The inner block ends the life of the scripted answers before the records are read. What
        // a test wants to know of the dialogs seen is therefore copied out before the closing
        // brace.
        ModalAnswers answers;
        // For OK the fill goes straight to ok(). For Cancel it is wrapped: the wrapper runs it, if
        // there is one, and then rejects the dialog, so a cancelled dialog has been edited first.
        // An empty Fill is allowed on the Cancel path.
        if (ok) answers.ok(fill);
        else answers.then([fill](QWidget* d) {
            if (fill) fill(d);
            ModalAnswers::reject()(d);
        });
        // The generators print to the standard output, which is held back here for the tests that
        // check it. open() returns once the modal dialog has been answered, so the text and the
        // list of dialogs are complete when they are copied.
        testing::internal::CaptureStdout();
        open();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        if (seen) *seen = answers.m_seen;
    }
    // Launches are taken after a Cancel too, with 300 as a second argument, instead of returning
    // an empty list outright: a start that slipped through would turn up in the result, which the
    // callers expect to be empty.
    return ok ? launches.take(1) : launches.take(1, 300);
}

// The defaults record as the disk holds it.
std::shared_ptr<DataStore> savedDefaults()
{
    // Reads the file anew instead of using the app's copy in memory, so a value that was set but
    // not saved does not show. If the read gives nothing, an empty store is returned: callers need
    // no null check and get back the default they pass to value_get.
    VelmoraAppData& app = VelmoraAppData::instance();
    auto saved = VelmoraFileSystem::instance().dataStore_read(app.defaults_file_path());
    return saved ? saved : std::make_shared<DataStore>();
}

// Compares the listed keys and no others, so a record may hold more than `expected` names; a test
// that needs a key to be missing has to check value_exists itself. A failed ASSERT ends this
// helper alone, and the calling test goes on.
void expectRecord(const std::shared_ptr<DataStore>& r, const std::map<std::string, std::string>& expected)
{
    ASSERT_TRUE(r);
    // A missing key reads as "<absent>", which tells it apart from a key stored with an empty
    // text.
    for (const auto& [key, value] : expected) EXPECT_EQ(r->value_get(key, "<absent>"), value) << key;
}

// Finds the radio box by its label and checks the button at `index`, counted from 0, so 2 is the
// third choice. The index must lie within m_buttons. A label that is not found fails the test and
// changes nothing in the dialog.
void chooseRadio(QWidget* d, const QString& label, int index)
{
    auto* box = labeledControl<RadioBox>(d, label);
    ASSERT_NE(box, nullptr) << label.toStdString();
    box->m_buttons[static_cast<size_t>(index)]->setChecked(true);
}

}  // namespace

// Untouched but for one blank-ended text: every key of the form with its
// initial text, the folder remembered and saved before the start.
TEST(Synthetic2D, OkSendsEveryKeyAsTypedAndRemembersTheFolder)
{
    // OK takes an existing folder only, so the test brings a real one, which is removed when `out`
    // goes out of scope.
    QTemporaryDir out;
    std::vector<SeenModal> seen;
    const auto started = runGenerator(
        Tools_Qt::create_synthetic_2D,
        [&](QWidget* d) {
            setLabeledText(d, "Parent output path", out.path());
            // The blank at the end is the point of this edit: the record must hold "1500 " with
            // it, which shows that the form passes the text on without trimming it or turning it
            // into a number and back.
            setLabeledText(d, "Surface elevation (m)", "1500 ");
            screenshot(*d, "synthetic_2d", 520, 820);
        },
        true, nullptr, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Generate synthetic picks");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argument(), "SingleCPU");
    // The texts for the untouched fields repeat the form's own initial values, so a new initial
    // value in the dialog has to be entered here too. Check boxes that are off are expected as
    // "0".
    expectRecord(started[0].record,
                 {{Hdr::ClassName, "SyntheticExport_2D"}, {"fs", out.path().toStdString()},
                  {"leName", "GLI3D_Synthetic"}, {"leCountGLI", "1"}, {"chkSegy", "0"}, {"leWidth", "40"},
                  {"leHeight", "40"}, {"leMaxOffset", "5000"}, {"leShotSpacing", "10"}, {"leRecSpacing", "10"},
                  {"leLineLength", "20"}, {"chk_orthogonal", "0"}, {"leLineOrientation", "90"},
                  {"leSurfaceElev", "1500 "}, {"leSurfaceSineAmp", "30"}, {"leSurfaceSineLength", "1333"},
                  {"leV0", "1000"}, {"leZ1", "1200"}, {"leV1", "1800"}, {"leZ2", "800"}, {"leV2", "2500"},
                  {"leZ3", "-1200"}, {"leV3", "2600"}});
    EXPECT_EQ(savedDefaults()->value_get("synthetics_dir", ""), out.path().toStdString());

    // The next dialog starts in that folder; Cancel after choosing another
    // one stores nothing and starts nothing.
    QString shown;
    const auto cancelled = runGenerator(
        Tools_Qt::create_synthetic_2D,
        [&](QWidget* d) {
            // The text is read before it is overwritten; in the other order `shown` would hold
            // "/elsewhere" and say nothing about what the dialog opened with.
            shown = labeledControl<QLineEdit>(d, "Parent output path")->text();
            setLabeledText(d, "Parent output path", "/elsewhere");
        },
        false);
    EXPECT_EQ(shown, out.path());
    EXPECT_TRUE(cancelled.empty());
    // The disk and the copy in memory are checked separately: a folder left in memory alone would
    // not show on the disk yet, but a later save could write it.
    EXPECT_EQ(savedDefaults()->value_get("synthetics_dir", ""), out.path().toStdString());
    EXPECT_EQ(VelmoraAppData::instance().defaults_get()->value_get("synthetics_dir", ""), out.path().toStdString());
}

// The near-surface kind chooses the block of keys; radio boxes store the
// index of their choice; the sample interval is printed.
TEST(Synthetic3D, KindChoosesTheNearSurfaceKeys)
{
    // The keys that belong to one near-surface kind each. Further down they are checked crosswise:
    // a record of kind 0 may hold none of v0kz, a record of kind 1 none of layers.
    const std::vector<std::string> layers = {"leV0_Min", "leV0_Max", "leZ1", "leV1", "leZ2", "leV2", "leZ3", "leV3"};
    const std::vector<std::string> v0kz = {"leV0", "leK"};
    QTemporaryDir folder;
    // Kind 0 goes through with its initial choices and kind 1 with edited ones, so between them
    // the two radio boxes are seen at index 0 and at index 2.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        std::string out;
        std::vector<SeenModal> seen;
        const auto started = runGenerator(
            [kind] { Tools_Qt::create_synthetic_3D(nullptr, kind); },
            [&](QWidget* d) {
                setLabeledText(d, "Parent output path", folder.path());
                if (kind == 1) {
                    chooseRadio(d, "Generate SEGY files?", 2);
                    chooseRadio(d, "Surface type", 2);
                    setLabeledText(d, "Shot depth (m)", "90");
                }
                screenshot(*d, kind == 0 ? "synthetic_3d_layers" : "synthetic_3d_v0kz", 900, 640);
            },
            true, &out, &seen);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, "Generate synthetic picks");
        ASSERT_EQ(started.size(), 1u);
        const auto r = started[0].record;
        // These keys are written for both kinds, but four values differ. For kind 1 segy,
        // rad_surface and leShotDepth are "2", "2" and "90" from the edits above, and v0kz is "1"
        // from the kind passed in; for kind 0 all four are "0".
        expectRecord(r, {{Hdr::ClassName, "SyntheticExport"}, {"leName", "EDIT_THIS"}, {"chkGLI", "1"},
                         {"leChunks", "1"}, {"segy", kind == 1 ? "2" : "0"}, {"rad_surface", kind == 1 ? "2" : "0"},
                         {"v0kz", kind == 1 ? "1" : "0"}, {"leShotDepth", kind == 1 ? "90" : "0"},
                         {"lePoissonWest", "0.2"}, {"lePoissonEast", "0.25"}, {"leWidth", "8"}, {"leHeight", "5"},
                         {"leNoise", "0.5"}, {"leRotate", "0.0"}, {"leShiftX", "0.0"}, {"leShiftY", "0.0"},
                         {"leDynPercent", "0.0"}, {"leDynDepth", "15.0"}, {"leLineSpacing", "12"},
                         {"leActiveLines", "12"}, {"leActiveChannelsPerLine", "180"}, {"leDigi", "4"},
                         {"lePolarityFlips", "0"}, {"leSurfaceElev", "1500"}, {"leCliffEasting", "5.0"},
                         {"leSurfaceSineAmp", "40"}, {"leSurfaceSineAzimuth", "0"}, {"leSurfaceElevChange", "0"}});
        if (kind == 0)
            expectRecord(r, {{"leV0_Min", "1000"}, {"leV0_Max", "1000"}, {"leZ1", "1400"}, {"leV1", "1800"},
                             {"leZ2", "1000"}, {"leV2", "2400"}, {"leZ3", "600"}, {"leV3", "2700"}});
        else
            expectRecord(r, {{"leV0", "1000"}, {"leK", "4"}});
        // expectRecord lets extra keys pass, so the absence of the other kind's keys needs this
        // check of its own.
        for (const auto& key : kind == 0 ? v0kz : layers) EXPECT_FALSE(r->value_exists(key)) << key;
        for (const char* unwritten : {"chkStationSorted", "chkHDF5", "leSurfaceSineLength"})
            EXPECT_FALSE(r->value_exists(unwritten)) << unwritten;
        // The line break is part of the text searched for, so a printed 40 would not pass for the
        // expected 4.
        EXPECT_NE(out.find("Tools_Qt::create_synthetic_3D leDigi 4\n"), std::string::npos) << out;
    }
}

// Every value is remembered in "Reflection3D", which is also the job
// record: first use shows the initial texts, the next opening the values of
// the last OK, and Cancel after editing leaves them.
TEST(SyntheticReflection, RemembersEveryValueAndCancelKeepsThem)
{
    std::map<std::string, QString> shown;
    // Collects the texts by object name, the same names that serve as keys in the record. Line
    // edits without a name are skipped, since they would all land under one empty key; the file
    // name is found by its label and filed as "fs".
    const auto read = [&shown](QWidget* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (!e->objectName().isEmpty()) shown[e->objectName().toStdString()] = e->text();
        shown["fs"] = labeledControl<QLineEdit>(d, "File name")->text();
    };
    std::string out;
    std::vector<SeenModal> seen;
    auto started = runGenerator(
        Tools_Qt::create_synthetic_reflection_3D,
        [&](QWidget* d) {
            read(d);
            setLabeledText(d, "File name", "/tmp/reflect.sgy");
            setLabeledText(d, "Traces per gather", "60");
            // This cell of the table is found by its object name. The name ends in the row,
            // counted from 0, so it is the fourth of the ten rows.
            d->findChild<QLineEdit*>("list_eta3")->setText("0.1");
            screenshot(*d, "synthetic_reflection", 640, 760);
        },
        true, &out, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Generate synthetic reflection data");
    // rfind with a start of 0 can match at the very beginning only, so the output has to open with
    // this text, while the row line checked next may stand anywhere.
    EXPECT_EQ(out.rfind("Tools_Qt::create_synthetic_reflection_3D() \n", 0), 0u) << out;
    EXPECT_NE(out.find("Tools_Qt::create_synthetic_reflection_3D()  row 15\n"), std::string::npos) << out;
    EXPECT_EQ(shown["fs"], "");
    EXPECT_EQ(shown["leTraceCount"], "40");
    // The last digit of a cell's name is its row: "list_t09" is the column list_t0 in row 9, with
    // 300 + 300 * 9 = 3000, and "list_a19" is list_a1 in row 9. "list_v0" is row 0 of list_v, with
    // 3000 + 100 * 0.
    EXPECT_EQ(shown["list_t09"], "3000");
    EXPECT_EQ(shown["list_v0"], "3000");
    EXPECT_EQ(shown["list_a19"], "10.000000");
    ASSERT_EQ(started.size(), 1u);
    std::map<std::string, std::string> expected = {
        {Hdr::ClassName, "SyntheticReflectors"}, {"fs", "/tmp/reflect.sgy"}, {"leDigi", "4"}, {"leNoiseWest", "4"},
        {"leNoiseEast", "200"}, {"leNoiseNumFilt", "2"}, {"leWidth", "4"}, {"leHeight", "2"},
        {"leMaxOffset", "5000"}, {"leTraceTime", "3500"}, {"leTraceCount", "60"}, {"num_events", "10"}};
    // Row 3, for example, is expected with list_t03 at 1200, list_v3 at 3300 and list_eta3 at
    // "0.1", just as it was typed, while the untouched eta cells keep their six decimals.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        expected["list_t0" + n] = std::to_string(300 + 300 * i);
        expected["list_v" + n] = std::to_string(3000 + 100 * i);
        expected["list_eta" + n] = i == 3 ? "0.1" : "0.000000";
        expected["list_a0" + n] = "10.000000";
        expected["list_a1" + n] = "10.000000";
    }
    expectRecord(started[0].record, expected);
    // The same map then serves for the remembered branch. The class name is dropped first, so
    // nothing is asked about it there.
    expected.erase(Hdr::ClassName);
    expectRecord(savedDefaults()->tree_get("Reflection3D"), expected);

    // Edited and cancelled: nothing starts, nothing is remembered.
    shown.clear();
    started = runGenerator(
        Tools_Qt::create_synthetic_reflection_3D,
        [&](QWidget* d) {
            // The map was emptied before this opening, so the texts checked below can come only
            // from this dialog, and they are read before 99 is typed.
            read(d);
            setLabeledText(d, "Traces per gather", "99");
        },
        false);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(shown["fs"], "/tmp/reflect.sgy");
    EXPECT_EQ(shown["leTraceCount"], "60");
    EXPECT_EQ(shown["list_eta3"], "0.1");
    // Again both copies are read: the 99 must have reached neither the disk nor the memory, and
    // the 60 of the last OK must stand in both.
    EXPECT_EQ(savedDefaults()->tree_get("Reflection3D")->value_get("leTraceCount", ""), "60");
    EXPECT_EQ(VelmoraAppData::instance().defaults_get()->tree_get("Reflection3D")->value_get("leTraceCount", ""),
              "60");
}

// OK refuses an output the job could not write, a number left empty or not
// a number, a count outside the job's limits and a velocity outside the
// window the fields above it give: the dialog says why under
// the field's label and stays open with what was typed; nothing starts and
// nothing is remembered.
TEST(SyntheticDialogs, OkRefusesWhatTheJobCannotTake)
{
    QTemporaryDir folder;
    QTemporaryDir gone;
    // Lies below a temporary folder made for this test, so neither this folder nor its parent
    // exists.
    const QString missing = gone.path() + "/not/there";
    const QString root = QString::fromStdString(VelmoraAppData::instance().velmoraPath().text());
    // A case types `typed` into the field labelled `field` and expects the message `said`. The
    // label serves to find the field, to read its text back and as the head of the recorded
    // message, so it has to match the form letter for letter.
    struct Case {
        const char* name;
        std::function<void()> open;
        QString field, typed, said;
    };
    // Three wordings recur for numbers: an empty field "is empty", a text of the wrong form "does
    // not fit" and is quoted, and a number out of range gets the range alone, as 400 does with
    // -360 to 360. Each case spoils one field, so that the message can be tied to it.
    const std::vector<Case> cases = {
        {"3D layers, no folder", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); }, "Parent output path", "",
         "\"Parent output path\" is empty: it takes an existing folder to write into, named with its whole path."},
        {"3D layers, a folder that is not there", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); },
         "Parent output path", missing,
         "\"Parent output path\": \"" + missing + "\" does not fit: it takes an existing folder to write into, named with its whole path: no such file or folder."},
        // Nor a folder of the program's own files: the data root itself.
        {"2D lines, the data root", Tools_Qt::create_synthetic_2D, "Parent output path", root,
         "\"Parent output path\": \"" + root + "\" does not fit: it takes an existing folder to write into, named with its whole path: it is the data root " + root + "."},
        {"2D lines, no folder", Tools_Qt::create_synthetic_2D, "Parent output path", "",
         "\"Parent output path\" is empty: it takes an existing folder to write into, named with its whole path."},
        {"reflectors, no file", Tools_Qt::create_synthetic_reflection_3D, "File name", "",
         "\"File name\" is empty: choose the file to write."},
        {"reflectors, a file in a folder that is not there", Tools_Qt::create_synthetic_reflection_3D, "File name",
         missing + "/r.sgy", "\"File name\": the folder \"" + missing + "\" does not exist."},
        {"2D lines, a negative file count", Tools_Qt::create_synthetic_2D, "Number of GLI/SEGY files", "-1",
         "\"Number of GLI/SEGY files\" takes a whole number from 1 to 2000."},
        {"2D lines, an empty spacing", Tools_Qt::create_synthetic_2D, "Shot spacing (m)", "",
         "\"Shot spacing (m)\" is empty: it takes a number from 1 to 500."},
        {"3D layers, a fractional chunk count", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); },
         "Output chunk count", "2.5",
         "\"Output chunk count\": \"2.5\" does not fit: it takes a whole number from 1 to 600."},
        {"3D layers, a noise that is not a number", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); },
         "Amount of random noise", "lots",
         "\"Amount of random noise\": \"lots\" does not fit: it takes a number from 0 to 5."},
        // The placing of the survey, which the job reads as it declares it.
        {"3D layers, a rotation beyond a whole turn", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); },
         "Rotation angle, degrees", "400",
         "\"Rotation angle, degrees\" takes a number from -360 to 360."},
        // A survey the generator cannot make.
        {"2D lines, a survey of height 0", Tools_Qt::create_synthetic_2D, "Approximate survey height (km)", "0",
         "\"Approximate survey height (km)\" takes a whole number from 2 to 1000."},
        // A layer's velocity outside the window the fields above it give,
        // named by their labels.
        {"3D layers, the fastest weathering below the slowest", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); },
         "Weathering velocity maximum (m/s)", "500",
         "\"Weathering velocity maximum (m/s)\" takes a number from 1000 to 5000 while \"Weathering velocity "
         "minimum (m/s)\" is 1000."},
        {"2D lines, a refractor no faster than the weathering", Tools_Qt::create_synthetic_2D,
         "Refractor #1 velocity (m/s)", "1000",
         "\"Refractor #1 velocity (m/s)\" takes a number from 1100 to 3000 while \"Weathering velocity (m/s)\" "
         "is 1000."},
        // The root of the files' names, as the jobs take it.
        {"3D layers, an empty root name", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); }, "Root name", "",
         "\"Root name\" is empty: it takes a name for a file or folder."},
        {"2D lines, a one-letter root name", Tools_Qt::create_synthetic_2D, "Root name", "r",
         "\"Root name\" needs at least two characters."},
        {"2D lines, a root name with a slash", Tools_Qt::create_synthetic_2D, "Root name", "a/b",
         "\"Root name\": \"a/b\" does not fit: it takes a name for a file or folder: Names may not contain / \\ : "
         "or control characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case and compared with the disk after the refusal, so the test does
        // not depend on what was saved before it.
        const auto remembered = savedDefaults();
        ScriptedAskScope scope;
        LaunchRecorder launches;
        // The width is not the field under test in any of the cases. Finding the 7 in it
        // afterwards shows that the dialog kept the rest of the form as well as the refused text.
        const QString width = QStringLiteral("Approximate survey width (km)");
        // The valid folder comes before the case's own entry, so where the output path itself is
        // under test the case's text is the later one. In the other cases the folder keeps the
        // output path from being refused instead of the field that is meant.
        const auto ok =
            pressOkWith(c.open, {{"Parent output path", folder.path()}, {c.field, c.typed}, {width, "7"}});
        EXPECT_FALSE(ok.closed);
        // A label that was not found gives "<no field>", which fails with a readable text where
        // at() would throw.
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        EXPECT_EQ(ok.texts.count(width) ? ok.texts.at(width) : "<no field>", "7");
        // The whole list is compared, so a second message after the right one would fail too.
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
        EXPECT_TRUE(launches.none());
        EXPECT_EQ(savedDefaults()->value_get("synthetics_dir", "<absent>"),
                  remembered->value_get("synthetics_dir", "<absent>"));
    }
}

// A survey of the root name in the output folder (its folder, or one of its
// chunks' folders) is overwritten only on Yes: No keeps the dialog as typed
// (nothing starts while it is open). A new name asks nothing.
TEST(SyntheticDialogs, OkAsksBeforeOverwritingASurveyOfThatName)
{
    QTemporaryDir folder;
    // "Block" itself is not made, only the folder of its second chunk. The root "Block" is
    // therefore taken for a run in two chunks and free for a run in one.
    ASSERT_TRUE(QDir(folder.path()).mkpath("Line2D"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("Block_2"));
    // Empty `chunks` leave that field untouched, as the 2D cases do. `taken` is the end of the
    // path that the question has to name.
    struct Case {
        const char* name;
        std::function<void()> open;
        QString root, chunks;
        std::string taken;  // empty: nothing asked
    };
    const auto open3D = [] { Tools_Qt::create_synthetic_3D(nullptr, 0); };
    const std::vector<Case> cases = {
        {"2D over a survey", Tools_Qt::create_synthetic_2D, "Line2D", "", "/Line2D"},
        {"2D, a new name", Tools_Qt::create_synthetic_2D, "Fresh", "", ""},
        {"3D, a chunk of the name", open3D, "Block", "2", "/Block_2"},
        {"3D, one chunk of a new name", open3D, "Block", "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope scope;
        // The answers are used in order: No for the first press of OK, Yes for the second. Where
        // nothing is asked they stay unused.
        scope.ask->yesNo = {false, true};
        LaunchRecorder launches;
        bool keptOpen = false;
        {
            ModalAnswers answers;
            answers.then([&](QWidget* dialog) {
                auto* d = qobject_cast<WidgetDialog*>(dialog);
                ASSERT_TRUE(d);
                setLabeledText(d, "Parent output path", folder.path());
                setLabeledText(d, "Root name", c.root);
                if (!c.chunks.isEmpty()) setLabeledText(d, "Output chunk count", c.chunks);
                // OK is pressed through handleAccept() instead of a scripted ok(), so that the
                // dialog can be looked at between two presses.
                d->handleAccept();
                // A new name is accepted at the first press. keptOpen then stays false, and it is
                // checked for the taken names only.
                if (d->m_accepted) return;
                keptOpen = d->isVisible() && labeledControl<QLineEdit>(d, "Root name")->text() == c.root;
                d->handleAccept();
                // Should the second press be refused as well, the dialog is cancelled, so that the
                // modal call returns and the checks below fail instead of the test hanging.
                if (!d->m_accepted) d->handleCancel();
            });
            testing::internal::CaptureStdout();
            c.open();
            testing::internal::GetCapturedStdout();
        }
        const auto questions = scope.ask->of("question");
        if (c.taken.empty()) {
            EXPECT_TRUE(questions.empty());
        } else {
            // Two questions show that each press asks anew and that the earlier No is not kept as
            // an answer.
            ASSERT_EQ(questions.size(), 2u);
            EXPECT_EQ(questions[0], "Survey exists / The survey \"" + c.root.toStdString() +
                                        "\" exists already:\n" + folder.path().toStdString() + c.taken +
                                        "\nOverwrite it? (No goes back to the dialog.)");
            EXPECT_TRUE(keptOpen);
        }
        const auto started = launches.take(1);
        // One start is expected in all four cases, after the Yes or at once. Its leName is the
        // root as typed, without the number of a chunk, even where the question named "/Block_2".
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].record->value_get("leName", ""), c.root.toStdString());
    }
}

// A file where the survey's folder (or a chunk's) would go is no survey to
// overwrite: OK says so and keeps the dialog, asks nothing and starts
// nothing, and the file stays as it was.
TEST(SyntheticDialogs, OkRefusesAFileWhereTheSurveysFolderGoes)
{
    QTemporaryDir folder;
    // A plain file takes the name that a folder of the survey would need. Its one line is read
    // back at the end of the test.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        VelmoraAppData::root_path_of(folder.filePath("Block_2").toStdString()), {"a user's notes"}));
    struct Case {
        const char* name;
        QString root, chunks, file;
    };
    // The same file is in the way twice: the root "Block_2" in one chunk meets it as the survey's
    // own folder, the root "Block" in two chunks as the folder of chunk 2.
    const Case cases[] = {
        {"the survey's own name", "Block_2", "1", "/Block_2"},
        {"a chunk's name", "Block", "2", "/Block_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope scope;
        // A Yes lies ready although no question is expected: if one were asked after all, it would
        // be answered in favour of the run, and the checks below would show it.
        scope.ask->yesNo = {true};
        LaunchRecorder launches;
        bool keptOpen = false;
        {
            ModalAnswers answers;
            answers.then([&](QWidget* dialog) {
                auto* d = qobject_cast<WidgetDialog*>(dialog);
                ASSERT_TRUE(d);
                setLabeledText(d, "Parent output path", folder.path());
                setLabeledText(d, "Root name", c.root);
                setLabeledText(d, "Output chunk count", c.chunks);
                d->handleAccept();
                // Has to be noted before handleCancel(), which closes the dialog.
                keptOpen = !d->m_accepted && d->isVisible();
                if (!d->m_accepted) d->handleCancel();
            });
            testing::internal::CaptureStdout();
            Tools_Qt::create_synthetic_3D(nullptr, 0);
            testing::internal::GetCapturedStdout();
        }
        EXPECT_TRUE(keptOpen);
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{"Survey name taken / " + folder.path().toStdString() +
                                           c.file.toStdString() + " is a file, not a survey's folder: the run " +
                                           "cannot write the survey \"" + c.root.toStdString() +
                                           "\" there. Choose another name, or move the file."});
        EXPECT_TRUE(scope.ask->of("question").empty());
        EXPECT_TRUE(launches.none());
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(VelmoraFileSystem::instance().text_read(
        VelmoraAppData::root_path_of(folder.filePath("Block_2").toStdString()), lines, true));
    // The content is compared and not just the file's presence, so a file emptied or written over
    // would be noticed.
    EXPECT_EQ(lines, std::vector<std::string>{"a user's notes"});
}

// Each dialog fits a large and a small screen with its labels whole; the
// check closes it, so that nothing starts.
TEST(SyntheticDialogs, ReadableOnLargeAndSmallScreens)
{
    struct Dialog {
        const char* name;
        std::function<void()> open;
    };
    const Dialog dialogs[] = {{"2D", Tools_Qt::create_synthetic_2D},
                              {"3D layers", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); }},
                              {"3D V0 + kZ", [] { Tools_Qt::create_synthetic_3D(nullptr, 1); }},
                              {"reflection", Tools_Qt::create_synthetic_reflection_3D}};
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        std::vector<std::vector<std::string>> unreadable;
        const auto started = runGenerator(
            dialog.open,
            [&](QWidget* d) {
                // The order of the screens is the order of the lists in `unreadable`, which the
                // message of the last check relies on.
                for (const QSize& screen : {kLargeScreen, kSmallScreen}) unreadable.push_back(unreadableParts(*d, screen));
            },
            false);
        EXPECT_TRUE(started.empty());
        // Two empty lists are expected, one for each screen. Had the fill not run, the outer list
        // would have no entries and the comparison would fail as well.
        EXPECT_EQ(unreadable, std::vector<std::vector<std::string>>(2)) << "large screen, then small";
    }
}

// Every field of the generators that feeds a job is bound to the job's
// declaration: each is swept with texts the job cannot take (a survey of
// width 0 among them), and refused under its field with the job's range.
TEST(SyntheticDialogs, EveryFieldThatFeedsTheJobTakesTheJobsRange)
{
    QTemporaryDir folder;
    // One filler serves all four dialogs, whether they ask for a folder or for a file. With an
    // output that fits, a refusal during the sweep is about the swept field and not about the
    // output.
    const auto output = [&folder](QWidget* d) {
        setLabeledText(d, "Parent output path", folder.path());
        setLabeledText(d, "File name", folder.filePath("r.sgy"));
    };
    sweepDialogs({
        {"2D lines", Tools_Qt::create_synthetic_2D, output},
        {"3D layers", [] { Tools_Qt::create_synthetic_3D(nullptr, 0); }, output},
        {"3D V0 + kZ", [] { Tools_Qt::create_synthetic_3D(nullptr, 1); }, output},
        {"reflectors", Tools_Qt::create_synthetic_reflection_3D, output},
    });
}

// A survey name that a run writes now is not started again from the dialog,
// Yes to "Overwrite" or not: OK says why and keeps the dialog; once the run
// has ended, OK starts.
TEST(SyntheticDialogs, OkRefusesASurveyThatARunWritesNow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("Block"));
    // Plays the other run: a claim on the same folder and name, held within this process. It sits
    // behind a pointer so that the dialog's handler can end it between two presses of OK.
    auto running = std::make_unique<PendingFiles>(VelmoraAppData::root_path_of(folder.path().toStdString()), "Block");
    std::string refusal;
    ASSERT_TRUE(running->claim(refusal)) << refusal;
    ScriptedAskScope scope;
    // One Yes is enough, because the first press is to be refused before it gets as far as the
    // question.
    scope.ask->yesNo = {true};
    LaunchRecorder launches;
    bool refused = false;
    {
        ModalAnswers answers;
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            ASSERT_TRUE(d);
            setLabeledText(d, "Parent output path", folder.path());
            setLabeledText(d, "Root name", "Block");
            d->handleAccept();
            refused = !d->m_accepted && d->isVisible();
            // Ends the claim while the dialog is still open. The form is not touched in between,
            // so the second press differs from the first in this alone.
            running.reset();
            d->handleAccept();
            if (!d->m_accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        Tools_Qt::create_synthetic_3D(nullptr, 0);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(scope.ask->of("message"),
              std::vector<std::string>{"Survey being written / Another run is writing the survey \"Block\" in " +
                                       folder.path().toStdString() +
                                       " now. Wait for it to end, or choose another name."});
    // The folder "Block" exists during both presses, so a single question also shows the order of
    // the checks: the claim is looked at before the user is asked to overwrite.
    EXPECT_EQ(scope.ask->of("question").size(), 1u) << "asked once the run had ended";
    EXPECT_EQ(launches.take(1).size(), 1u);
}

// A 3-D run of "Block" in DIALOG_FOLDER, in two chunks, killed while it
// writes its first chunk: its folders hold its temporaries only.
TEST(SyntheticDialogsChild, WritesAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    // The test that starts this child hands the folder over in the environment; the variable has
    // to be set whenever this line is reached.
    const std::string folder = std::getenv("DIALOG_FOLDER");
    PendingFiles files(VelmoraAppData::root_path_of(folder), "Block");
    std::string refusal;
    // These are the folders of a run in two chunks: the survey's own and one for each chunk.
    for (const char* made : {"/Block", "/Block_1", "/Block_2"})
        ASSERT_TRUE(files.folder(VelmoraAppData::root_path_of(folder + made), refusal)) << refusal;
    PendingFile& picks = files.add(VelmoraAppData::root_path_of(folder + "/Block_1/pick.dat"));
    // The text is written and finished, but nothing puts it in place as a result. SIGKILL cannot
    // be caught, so no destructor runs after it and the temporaries stay behind.
    ASSERT_TRUE(picks.append("half\n") && picks.finish());
    ::raise(SIGKILL);
}

// The folders a killed run left with nothing but its temporaries are no
// survey: OK starts the run without asking to overwrite. Once a result is
// there, it asks.
TEST(SyntheticDialogs, OkAsksNothingOverWhatAKilledRunLeft)
{
    QTemporaryDir folder;
    const std::string parent = folder.path().toStdString();
    // The child has to end by its signal. One that was skipped or ran to its end would not count
    // as crashed, and the test would stop here.
    ASSERT_TRUE(runSelf("SyntheticDialogsChild.WritesAndIsKilled", {"DIALOG_FOLDER=" + parent}).crashed);
    // Makes sure that the child left something behind; with an empty output folder the first pass
    // would ask nothing for the wrong reason.
    ASSERT_TRUE(QDir(folder.path()).exists("Block_1"));
    // The order matters: the second pass adds a result to the folders that the first pass found
    // with temporaries only. The starts are recorded and not run, so the first pass adds no
    // results of its own.
    for (const bool result : {false, true}) {
        SCOPED_TRACE(result ? "a result in the folder" : "the killed run's temporaries only");
        if (result)
            VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
                VelmoraAppData::root_path_of(parent + "/Block_2/shot.dat"), {"x"}));
        ScriptedAskScope scope;
        // The Yes is meant for the second pass; the first is expected to leave it unused.
        scope.ask->yesNo = {true};
        LaunchRecorder launches;
        {
            ModalAnswers answers;
            answers.then([&](QWidget* dialog) {
                auto* d = qobject_cast<WidgetDialog*>(dialog);
                ASSERT_TRUE(d);
                setLabeledText(d, "Parent output path", folder.path());
                setLabeledText(d, "Root name", "Block");
                setLabeledText(d, "Output chunk count", "2");
                d->handleAccept();
                if (!d->m_accepted) d->handleCancel();
            });
            testing::internal::CaptureStdout();
            Tools_Qt::create_synthetic_3D(nullptr, 0);
            testing::internal::GetCapturedStdout();
        }
        const auto questions = scope.ask->of("question");
        if (result) {
            ASSERT_EQ(questions.size(), 1u);
            // The question has to name Block_2, the chunk with the result, although Block and
            // Block_1 exist as well and hold no result.
            EXPECT_NE(questions[0].find(parent + "/Block_2\nOverwrite it?"), std::string::npos) << questions[0];
        } else {
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(questions.empty()) << questions.front();
        }
        EXPECT_EQ(launches.take(1).size(), 1u);
    }
}
