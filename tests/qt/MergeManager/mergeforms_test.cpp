/*
 * Drives the forms that change a merge's columns, its grid and its batch jobs, with scripted
 * answers in place of a user. The forms are modal, so the answers are queued before the call and
 * used up in the order in which dialogs open. What a form did is then read from the merge's tables
 * and grid, from signal counts, from the recorded job launches and from the messages kept by the
 * ask scope. Blocks limit the life of the answer objects, so the list of dialogs seen starts
 * afresh in a new block, while the merge carries its state on through the test.
 */
#include "qt/MergeManager/mergeforms.h"

#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Gives eight numbers: shots 1000 to 1003, then stations 2000 to 2003, the ids squareMerge hands
// out. On a fresh merge "Value" reads 10, 20, 30, 40, 10, 20, 30, 40.
std::vector<double> values(Program_Merge& merge, const std::string& column)
{
    std::vector<double> v;
    for (int64_t id = 1000; id < 1004; ++id) v.push_back(cellOf(*merge.shot_table(), id, column));
    for (int64_t id = 2000; id < 2004; ++id) v.push_back(cellOf(*merge.station_table(), id, column));
    return v;
}

// A dialog without text gives its title alone and a message gives "title / text", so one list
// shows both which dialogs opened and why a form refused.
std::vector<QString> titles(const ModalAnswers& answers)
{
    std::vector<QString> t;
    for (const auto& s : answers.m_seen) t.push_back(s.title + (s.text.isEmpty() ? "" : " / " + s.text));
    return t;
}

}  // namespace

TEST(MergeForms, PolygonFormsEditTheChosenColumnOrRefuse)
{
    QWidget window;
    auto merge = squareMerge("PolygonForms");
    // The spy is attached after squareMerge has set the polygon, so it counts just what the forms
    // below emit.
    QSignalSpy modified(merge.get(), &Program_Merge::signal_database_modified);
    {
        ModalAnswers answers;
        answers.ok([](QWidget* d) {
            chooseLabeled(d, "Select column", "Value");
            setLabeledText(d, "Value", "7");
            checkBoxNamed(d, "Modify shot table");
            checkBoxNamed(d, "Modify station table");
        });
        // The third argument is false for the inside of the polygon in this form; the last block
        // of the test passes true for the outside.
        MergeForms::polygon_set_value(&window, merge, false, "Set value inside polygon");
        EXPECT_EQ(titles(answers), (std::vector<QString>{"Set value inside polygon"}));
    }
    // Inside the square lie shots 1000 and 1001 and station 2000, so positions 0, 1 and 4 become 7
    // and the other five keep their values.
    EXPECT_EQ(values(*merge, "Value"), (std::vector<double>{7, 7, 30, 40, 7, 20, 30, 40}));
    // Both tables changed, yet the form announces the change once.
    EXPECT_EQ(modified.count(), 1);
    {
        // Cancel changes nothing; an interpolation fed by nothing is refused.
        ModalAnswers answers;
        // The cancel answers the smoothing form and the OK answers the interpolation form. The
        // latter ticks a table to modify but none to take points from, which leads to the refusal.
        answers.cancel().ok([](QWidget* d) {
            chooseLabeled(d, "Select column", "Value");
            checkBoxNamed(d, "Modify shot table");
        });
        MergeForms::polygon_smooth(&window, merge, true, "Smooth inside polygon");
        MergeForms::polygon_interpolate(&window, merge, true, "Interpolate inside polygon");
        EXPECT_EQ(titles(answers), (std::vector<QString>{"Smooth inside polygon", "Interpolate inside polygon",
                                                         "Cannot update / No points to interpolate from"}));
    }
    EXPECT_EQ(values(*merge, "Value"), (std::vector<double>{7, 7, 30, 40, 7, 20, 30, 40}));
    EXPECT_EQ(modified.count(), 1);
    {
        // The smoothing radius is refused outside 100 .. 1000000, never taken
        // at its nearest end; the form opens with one it takes.
        ScriptedAskScope ask;
        ModalAnswers answers;
        QString offered;
        // The handler runs while the form is open and writes through references, so the offered
        // radius can still be checked after the dialog has gone.
        answers.ok([&](QWidget* d) {
            offered = labeledControl<QLineEdit>(d, "Smooth radius (ft/m)")->text();
            chooseLabeled(d, "Select column", "Value");
            checkBoxNamed(d, "Modify shot table");
            // "0" lies below the lower end of 100, and "2e6" reads as 2000000, which is above the
            // upper end of 1000000. Both must be refused on OK with the dialog left open.
            expectRefusedOnOk(d, ask.ask->said, {{"Smooth radius (ft/m)", "0"}, {"Smooth radius (ft/m)", "2e6"}});
            EXPECT_EQ(ask.ask->said[0].text, "\"Smooth radius (ft/m)\" takes a number from 100 to 1000000.");
            // Cancel ends the dialog with the refused text still in it, so the values and the
            // signal count checked below must stand as they were.
            qobject_cast<WidgetDialog*>(d)->handleCancel();
        });
        MergeForms::polygon_smooth(&window, merge, true, "Smooth inside polygon");
        EXPECT_EQ(offered, "100");
    }
    EXPECT_EQ(values(*merge, "Value"), (std::vector<double>{7, 7, 30, 40, 7, 20, 30, 40}));
    EXPECT_EQ(modified.count(), 1);
    {
        ModalAnswers answers;
        // A polygon object without corners replaces the square and must count as no polygon. The
        // list of titles then holds the message alone, which shows that the form itself never
        // opened.
        VELMORA_SETUP(merge->polygon_set(std::make_shared<Polygon>()));
        MergeForms::polygon_set_value(&window, merge, true, "Set value outside polygon");
        EXPECT_EQ(titles(answers), (std::vector<QString>{"Cannot update / "
              "There is no polygon yet: on a map of the merge, choose the mouse action \"Define polygon\" (its Options tab), click the polygon's corners and double-click to close it."}));
    }
}

TEST(MergeForms, GridFormsTakeTheBinAsTypedAndKeepTheGridOnRefusal)
{
    QWidget window;
    auto merge = squareMerge("GridForms");
    QSignalSpy gridModified(merge.get(), &Program_Merge::signal_grid_modified);
    {
        // A bin outside 10 .. 1000, or one that does not read, is refused on
        // the field and the grid stays.
        ScriptedAskScope ask;
        // Taken once before the loop, so a change made by any of the three refused entries would
        // show in the checks that follow it.
        const double before = merge->model_grid()->nodeSpacingH();
        // The three entries fail in different ways: 5 is below 10, 5000 is above 1000, and "abc"
        // is no number.
        for (const char* typed : {"5", "5000", "abc"}) {
            ModalAnswers answers;
            answers.ok([typed = QString(typed)](QWidget* d) { setLabeledText(d, "Bin size", typed); });
            MergeForms::grid_bin_angle(&window, merge);
            EXPECT_EQ(merge->model_grid()->nodeSpacingH(), before) << typed;
        }
        // One refusal is expected per entry, titled with the label of the field at fault; a
        // clamped bin would change the grid without a message.
        ASSERT_EQ(ask.ask->said.size(), 3u);
        for (const auto& said : ask.ask->said) EXPECT_EQ(said.title, "Bin size");
        EXPECT_EQ(gridModified.count(), 0);
    }
    // Both ends of the range are taken exactly as typed. The loop ends on 1000, and the checks at
    // the end of the test rely on that spacing.
    for (const auto& [typed, used] : {std::pair{"10", 10.0}, {"1000", 1000.0}}) {
        ModalAnswers answers;
        answers.ok([typed = QString(typed)](QWidget* d) { setLabeledText(d, "Bin size", typed); });
        MergeForms::grid_bin_angle(&window, merge);
        EXPECT_EQ(merge->model_grid()->nodeSpacingH(), used) << typed;
        EXPECT_EQ(merge->model_grid()->angle(), 0.0);
    }
    EXPECT_EQ(gridModified.count(), 2);

    // A rejected corner file and a survey without live points keep the grid.
    const std::string bad = VelmoraAppData::instance().velmoraPath().text() + "/bad_grid.csv";
    // The first line holds three values where the import wants four, so the file is rejected
    // before its other lines matter.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(bad), {"1,2,3", "4,5,6", "7,8,9"}));
    // All eight points are marked killed, which leaves the autofit no live point to fit a grid to.
    for (auto t : {merge->shot_table(), merge->station_table()}) ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, t, Hdr::Killed, 1));
    ModalAnswers answers;
    // Four answers for four dialogs in order: the import form, its refusal, the autofit form and
    // its refusal. Only the first needs a field filled in.
    answers.ok([&bad](QWidget* d) {
        labeledControl<QLineEdit>(d, "CSV grid file name")->setText(QString::fromStdString(bad));
    })
        .ok()
        .ok()
        .ok();
    MergeForms::grid_import_csv(&window, merge);
    MergeForms::grid_autofit(&window, merge);
    EXPECT_EQ(titles(answers),
              (std::vector<QString>{"Import project grid file",
                                    "Cannot import grid / First line does not have four comma separated values",
                                    "Define project grid", "Define project grid / No live shots or stations"}));
    // Still the 1000 of the last accepted bin, and still two signals: neither refusal touched the
    // grid or announced a change.
    EXPECT_EQ(merge->model_grid()->nodeSpacingH(), 1000.0);
    EXPECT_EQ(gridModified.count(), 2);
}

TEST(MergeForms, ProfileFormsStartTheJobOrRefuseTheName)
{
    QWidget window;
    auto merge = squareMerge("ProfileForms");
    // The recorder has to exist before a form is run, since the launches are read back from it
    // afterwards.
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    {
        ModalAnswers answers;
        // OK is pressed with nothing filled in, so the values compared below are the ones the form
        // opens with.
        answers.ok();
        MergeForms::profiles_new(&window, merge);
    }
    const auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"SingleCPU"});
    auto& record = *launches[0].record;
    // The fallback "absent" tells a missing key from an empty one: "GridFileName" has to be in the
    // record with an empty value, which a fallback of "" could not show.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"ClassName", "GenerateProfileUsingGrid"}, {"ProfileCollectionName", "Default"}, {"GridFileName", ""},
             {"leSpacingX", "5000"}, {"leTime0", "0"}, {"leMaxTime", "2000"}, {"leDigi", "4"},
             {"Merge_Name", "ProfileForms"}})
        EXPECT_EQ(record.value_get(key, "absent"), value) << key;
    EXPECT_TRUE(VelmoraFileSystem::instance().dir_exists(
        merge->path_ProfileCollections().child("Default")));
    EXPECT_EQ(ask.ask->of("message"),
              std::vector<std::string>{
                  "Profile creation started / The display will open automatically when the profiles are created"});

    // An imported grid never read, and a name that is no folder name, start nothing.
    {
        ModalAnswers answers;
        // The first OK goes to the import form, where no grid file has been read; the second types
        // a name that would lead out of the collections folder.
        answers.ok().ok([](QWidget* d) { setLabeledText(d, "Name of the new collection", "../up"); });
        MergeForms::profiles_new_import_grid(&window, merge);
        MergeForms::profiles_new(&window, merge);
        EXPECT_EQ(answers.m_seen.size(), 2u);
        const std::vector<std::string> refused = ask.ask->of("critical");
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(refused[0], "Cannot generate profiles / Processing grid not valid");
        // rfind with position 0 tests that the text starts with this prefix. The reason after it
        // is left open, and a failure prints the whole text.
        EXPECT_EQ(refused[1].rfind("Cannot generate profiles / ", 0), 0u) << refused[1];
    }
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(merge->projectPath() + "/Merges/up")));
    // The two calls take these answers in turn: the one-letter name comes back as an empty string,
    // the two-letter name as typed.
    ask.ask->texts = {"x", "xy"};
    EXPECT_EQ(MergeForms::profiles_new_empty(&window, merge), "");
    EXPECT_EQ(MergeForms::profiles_new_empty(&window, merge), "xy");
    // The first launch was already taken above, so an empty result here covers both refused forms
    // and both calls for an empty collection.
    EXPECT_TRUE(recorder.take(1, 300).empty());
}

// OK of the profile, surface-wave model and noise forms refuses a number
// their job would replace by its default or a bound: the dialog stays open
// with what was typed, says why under the field, and neither a collection's
// folder is made nor a job started.
TEST(MergeForms, JobFormsRefuseNumbersTheJobCannotTake)
{
    QWidget window;
    auto merge = squareMerge("ProfileFormRefusals");
    // The form is held as a plain function pointer, which works because the forms in the table
    // share one signature. A form with further arguments would need a wrapper.
    struct Case {
        const char* name;
        void (*open)(QWidget*, const std::shared_ptr<Program_Merge>&);
        QString field, typed, said;
    };
    // The message depends on how the text fails. For a number field, an empty text, a text that is
    // no number and a number out of range are worded differently; "100" for a spacing from 200 to
    // 30000 names the range instead of being raised to 200.
    const std::vector<Case> cases = {
        {"spacing not a number", MergeForms::profiles_new, "Inline line spacing (ft/m)", "abc",
         "\"Inline line spacing (ft/m)\": \"abc\" is not a whole number."},
        {"spacing below its end", MergeForms::profiles_new, "Crossline line spacing (ft/m)", "100",
         "\"Crossline line spacing (ft/m)\" takes a whole number from 200 to 30000."},
        {"start time beyond its end", MergeForms::profiles_new, "Start time (ms)", "2500",
         "\"Start time (ms)\" takes a number from 0 to 2000."},
        {"interval empty", MergeForms::profiles_new, "Sample interval (ms)", "",
         "\"Sample interval (ms)\" is empty: enter a number."},
        {"gap of none", MergeForms::profiles_new_import_grid, "Inline gap", "0",
         "\"Inline gap\" takes a whole number from 1 to 30000."},
        {"end time not a number", MergeForms::profiles_new_import_grid, "End time (ms)", "late",
         "\"End time (ms)\": \"late\" is not a number."},
        {"shot model offset beyond its end", MergeForms::swi_new_model, "Maximum offset (m)", "40000",
         "\"Maximum offset (m)\" takes a number from 0 to 30000."},
        {"CMP model radius not a number", MergeForms::swi_new_model_cmp, "CMP radius (m)", "abc",
         "\"CMP radius (m)\": \"abc\" is not a number."},
        {"CMP model spacing below its end", MergeForms::swi_new_model_cmp, "CMP spacing (m)", "5",
         "\"CMP spacing (m)\" takes a number from 10 to 30000."},
        {"CMP model without a name", MergeForms::swi_new_model_cmp, "SWI model name", "", "Names may not be empty"},
        {"noise window empty", MergeForms::qc_compute_amplitudes, "Noise analysis window (ms)", "",
         "\"Noise analysis window (ms)\" is empty: enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope ask;
        LaunchRecorder recorder;
        // A valid model name is given first so that the case's own field is the one reason for a
        // refusal. In the case without a name, the second entry puts the empty text back.
        const auto ok = pressOkWith([&] { c.open(&window, merge); }, {{"SWI model name", "M"}, {c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        // The placeholder makes a label the dialog does not have fail as a readable mismatch,
        // where at() alone would throw.
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        // The whole list is compared, so a second message for the same OK would fail the case too.
        EXPECT_EQ(ask.ask->of("message"),
                  std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
        EXPECT_TRUE(recorder.none());
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
            merge->path_ProfileCollections().child("Default")));
    }
}

TEST(MergeForms, SurfaceWaveAndQcFormsRecordTheirKeys)
{
    QWidget window;
    auto merge = squareMerge("JobForms");
    LaunchRecorder recorder;
    ScriptedAskScope ask;
    {
        // Three OKs for the three forms that open, used in the order of the calls below. The noise
        // form gets no input and records its defaults.
        ModalAnswers answers;
        answers.ok([](QWidget* d) { setLabeledText(d, "SWI model name", "Shots"); })
            .ok([](QWidget* d) { setLabeledText(d, "SWI model name", "Bins"); })
            .ok();
        MergeForms::swi_new_model(&window, merge);
        MergeForms::swi_new_model_cmp(&window, merge);
        MergeForms::qc_compute_amplitudes(&window, merge);
        // A station-ordered merge refuses the shot form.
        merge->m_order = "Station";
        // The order is changed on the open merge, so the form must look at it when called. It
        // refuses before showing a dialog, which is why the list of titles stops at three.
        MergeForms::swi_new_model(&window, merge);
        EXPECT_EQ(titles(answers), (std::vector<QString>{"Run batch job", "Run batch job", "Noise analysis options"}));
        EXPECT_EQ(ask.ask->of("critical"),
                  std::vector<std::string>{"Cannot create SWI model / This requires shot ordered data"});
    }
    const auto launches = recorder.take(3);
    ASSERT_EQ(launches.size(), 3u);
    // An expected value of "absent" means that the key must not be recorded: the shot model has no
    // CMP spacing, and the CMP model has no bin size.
    struct Case {
        size_t launch;
        std::vector<std::pair<std::string, std::string>> keys;
    } cases[] = {
        {0, {{"ClassName", "SWI_ModelCreation"}, {"Method", "Shot"}, {"le_name", "Shots"}, {"le_max_off", "1000"},
             {"le_bin_size", "100"}, {"le_max_fold", "1000"}, {"le_cmp_spacing", "absent"}}},
        {1, {{"Method", "CMP"}, {"le_name", "Bins"}, {"le_cmp_radius", "60"}, {"le_min_fold", "50"}, {"chk_2d", "0"},
             {"chk_polygon", "0"}, {"le_bin_size", "absent"}}},
        {2, {{"ClassName", "Flow_QC"}, {"le_window", "200.0"}, {"chk_traces", "0"}, {"Merge_Name", "JobForms"}}},
    };
    for (const auto& c : cases)
        for (const auto& [key, value] : c.keys)
            EXPECT_EQ(launches[c.launch].record->value_get(key, "absent"), value) << c.launch << " " << key;
    const auto messages = ask.ask->of("message");
    // One message per started job. The refused shot form reports as "critical" and so does not
    // count here.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "QC Job running / QC analysis running is a separate executable");
}
