/*
 * Drives the moveout and picker editors through their panels and checks what ends up in the option
 * record. Most tests get an editor from built(), which fills the record before the panel reads it;
 * they then set widgets directly, call apply, refresh or reload, and read the keys back. The
 * difference between those calls is the main point, since some store values and others only
 * announce a change. A small merge and project supply recognisable pick names and events. The last
 * two tests pass rows of typed text to expectTypedField() instead.
 */
#include "qt/Stream/streamitem_ui_moveout.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Stream/streamitem_ui_picker.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A stream merge that offers its own pick columns and counts trend reloads.
struct Merge : StreamMergeAccess {
    // An empty pointer, in agreement with polygon_valid() returning false.
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    // Neither name occurs among the standard names or in the project below, so a result shows
    // which source it came from.
    std::vector<std::string> pickColumnNames() override { return {"Pick_A", "Pick_B"}; }
    // Loads nothing; the count lets a test see that an editor's reload() reached the merge.
    void moveoutTrend_load() override { ++reloads; }
    // Differs from "Peak", which the threshold picker stores when there is no merge, so the
    // merge's proposal can be told from the default.
    std::string pickEvent() const override { return "Trough"; }
    int reloads = 0;
};

// A project with a single pick column of its own, used to show that the project is asked before
// the standard names are taken.
struct Project : StreamProjectAccess {
    void batch_picks_write(const std::shared_ptr<StreamBatchPickData>&) override {}
    std::vector<std::string> pickColumnNames() override { return {"Pick_Project"}; }
};

// Returns an editor whose panel already exists, over a new record holding the stored values. The
// default shared data is created anew for each call and has neither merge nor project, so editors
// made this way do not affect each other.
template <class Editor>
std::shared_ptr<Editor> built(const std::map<std::string, std::string>& stored = {},
                              std::shared_ptr<StreamSharedData> shared = std::make_shared<StreamSharedData>())
{
    auto options = std::make_shared<DataStore>();
    // The values must be in the record before the panel is built, because building it takes them
    // into the widgets and stores defaults for keys that are absent.
    for (const auto& [k, v] : stored) options->value_set(k, v);
    auto editor = std::make_shared<Editor>(shared, options);
    // Called for its effect, not its result: the tests reach the widgets through the editor's
    // members, which need the panel.
    editor->editorWidget();
    return editor;
}

}  // namespace

// The stream's pick names: the merge's, else the project's, else seven
// standard names.
TEST(StreamSharedDataPickNames, MergeProjectOrStandard)
{
    // One object is given its sources in rising priority. The project stays set when the merge is
    // added, so the last check shows that the merge wins over it and does not merely replace a
    // missing one.
    StreamSharedData shared;
    EXPECT_EQ(shared.pickNames(), (std::vector<std::string>{"Pick_User", "Pick_Back1", "Pick_Back2", "Pick_Back3",
                                                            "Pick_Threshhold", "Pick_NN", "Pick_Time"}));
    shared.m_project = std::make_shared<Project>();
    EXPECT_EQ(shared.pickNames(), std::vector<std::string>{"Pick_Project"});
    shared.m_merge = std::make_shared<Merge>();
    EXPECT_EQ(shared.pickNames(), (std::vector<std::string>{"Pick_A", "Pick_B"}));
}

// Building a panel over an empty record stores every key with the editor's
// default; stored values show and apply unchanged; the LMO velocity is read
// within 100..30000 and stored "%f".
TEST(MoveoutEditors, DefaultsAndStoredValues)
{
    // The editor is held by its base type, since the loop needs no more than applyToItem(), the
    // record and the class name. Each one is built while the list of cases is being filled.
    struct Case {
        std::map<std::string, std::string> expected;
        std::shared_ptr<StreamItem_UI> editor;
    };
    const std::vector<Case> cases = {
        {{{"Velocity", "4000.000000"}, {"m_chkZeroMean", "0"}, {"m_chkUseDistance", "0"}},
         built<StreamItem_UI_LMO>()},
        {{{"MaxOffset", "500"}, {"Pick", "Pick_User"}, {"m_combo_weight", "1"}},
         built<StreamItem_UI_MoveoutNeighborPicks>()},
        {{{"CDP", "1"},
          {"Shot", "1"},
          {"Station", "1"},
          {"m_leBulk", "0"},
          {"m_chkCreateWindowedGather", "0"},
          {"m_leWindowT0", "-300"},
          {"m_leWindowNumSamp", "200"}},
         built<StreamItem_UI_MoveoutTrend>()},
        {{{"CDP", "1"}, {"Shot", "1"}, {"Station", "1"}, {"m_leBulk", "0"}},
         built<StreamItem_UI_MoveoutTrendAzimuth>()},
        {{{"m_leTime", "-300"}, {"m_leDigi", "4"}, {"m_leSamples", "200"}}, built<StreamItem_UI_TimeWindow>()},
    };
    for (const Case& c : cases) {
        // Applying first sends each default through its widget and back, so a default that the
        // widget cannot hold unchanged would show up below.
        c.editor->applyToItem();
        // The "?" is what value_get() returns for an absent key. It equals none of the expected
        // values, so a key that was never stored fails the comparison.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(c.editor->m_options->value_get(key, "?"), value) << c.editor->className() << " " << key;
    }

    // 50000 lies above the range, so the slider shows 30000, and applying writes "30000.000000"
    // over the stored number. Further down, 20 is raised to 100 in the same way.
    auto fast = built<StreamItem_UI_LMO>({{"Velocity", "50000"}});
    EXPECT_DOUBLE_EQ(fast->m_sliderVelocity->value(), 30000);
    fast->applyToItem();
    EXPECT_EQ(fast->m_options->value_get("Velocity", "?"), "30000.000000");
    EXPECT_DOUBLE_EQ(built<StreamItem_UI_LMO>({{"Velocity", "20"}})->m_sliderVelocity->value(), 100);

    // All four values differ from the defaults (box off, -300, 200, Shot on), so a panel that
    // ignored the record could not pass.
    auto trend = built<StreamItem_UI_MoveoutTrend>(
        {{"m_chkCreateWindowedGather", "1"}, {"m_leWindowT0", "-500"}, {"m_leWindowNumSamp", "400"}, {"Shot", "0"}});
    EXPECT_TRUE(trend->m_chkCreateWindowedGather->isChecked());
    EXPECT_FALSE(trend->m_chkShot->isChecked());
    EXPECT_EQ(trend->m_leWindowT0->text(), "-500");
    trend->applyToItem();
    EXPECT_EQ(trend->m_options->value_get("m_leWindowNumSamp", "?"), "400");
    EXPECT_EQ(trend->m_options->value_get("Shot", "?"), "0");

    // Two kinds of stale choice. The weight is an index, and 7 is beyond the list, so the combo
    // settles on "Inverse-fourth" and applying stores 2. The pick is a name, and an unknown one is
    // kept: the combo adds " (missing)" to it, but the record gets the name without that suffix.
    auto weights = built<StreamItem_UI_MoveoutNeighborPicks>({{"m_combo_weight", "7"}, {"Pick", "Pick_Gone"}});
    EXPECT_EQ(weights->m_comboWeight->currentText(), "Inverse-fourth");
    weights->applyToItem();
    EXPECT_EQ(weights->m_options->value_get("m_combo_weight", "?"), "2");
    EXPECT_EQ(weights->m_options->value_get("Pick", "?"), "Pick_Gone") << "a stored pick version gone stays stored";
    EXPECT_EQ(weights->m_comboPick->currentText(), "Pick_Gone (missing)");
}

// Return in the time window's edits only announces the change; the trend
// editors reload the merge's trends when there is a merge, and apply either
// way.
TEST(MoveoutEditors, ReloadSlots)
{
    auto window = built<StreamItem_UI_TimeWindow>();
    window->m_leTime->setText("-100");
    // The spy is attached after the text is set, so the count covers reload() alone.
    QSignalSpy announced(window.get(), &StreamItem_UI::parametersModified);
    window->reload();
    EXPECT_EQ(announced.count(), 1);
    // The edit now says -100 while the record still holds the default -300: reload() has not
    // applied anything here.
    EXPECT_EQ(window->m_options->value_get("m_leTime", "?"), "-300");

    // No merge is set for this editor, so reload() has nothing to reload and must still store the
    // typed 12.
    auto trend = built<StreamItem_UI_MoveoutTrend>();
    trend->m_leBulk->setText("12");
    trend->reload();
    EXPECT_EQ(trend->m_options->value_get("m_leBulk", "?"), "12");
    auto shared = std::make_shared<StreamSharedData>();
    // Kept under its own type so that the counter can be read after the merge has been handed to
    // the shared data.
    auto merge = std::make_shared<Merge>();
    shared->m_merge = merge;
    auto azimuth = built<StreamItem_UI_MoveoutTrendAzimuth>({}, shared);
    azimuth->reload();
    // Exactly one also means that building the panel did not load the trends by itself.
    EXPECT_EQ(merge->reloads, 1);
}

// The threshold picker over an empty record stores its whole key table;
// stored values beyond the ranges show clamped and apply so; unknown events
// and picks fall back to the first choice; the merge's event is proposed.
TEST(PickerEditors, ThresholdPickerRecord)
{
    auto tap = built<StreamItem_UI_PickerTAP>();
    tap->applyToItem();
    // The two slider values are stored with six decimals, the edits as plain text. Pick defaults
    // to "Pick_Threshhold", the fifth standard name, so the default is not simply the first
    // choice.
    const std::map<std::string, std::string> expected = {
        {"Threshhold", "50.000000"}, {"m_sliderCutoff", "2.000000"}, {"m_leShortWindow", "40"},
        {"m_leLongWindow", "100"},   {"m_leFanMinVel", "1000"},      {"m_leFanMaxVel", "22000"},
        {"m_leOutlierDT", "40"},     {"m_leOutlierLoops", "1"},      {"m_leOutlierKillDT", "200"},
        {"m_chkSTALTA", "0"},        {"m_chkVelFan", "0"},           {"m_chkOutliers", "0"},
        {"m_chkKillOutliers", "0"},  {"Pick", "Pick_Threshhold"},    {"PickEvent", "Peak"},
        {"PickerShotPolygonRequirement", "0"}, {"PickerStationPolygonRequirement", "0"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(tap->m_options->value_get(key, "?"), value) << key;

    // 120 is cut to 99 and 0.5 raised to 1, while an event this panel does not offer becomes
    // "Peak". The sliders show the limited values at once, and the record is checked after the
    // apply.
    auto clamped = built<StreamItem_UI_PickerTAP>({{"Threshhold", "120"}, {"m_sliderCutoff", "0.5"},
                                                   {"PickEvent", "PlusToMinus"}});
    EXPECT_DOUBLE_EQ(clamped->m_sliderThreshold->value(), 99);
    EXPECT_DOUBLE_EQ(clamped->m_sliderCutoff->value(), 1);
    EXPECT_EQ(clamped->m_comboEvent->currentText(), "Peak");
    clamped->applyToItem();
    EXPECT_EQ(clamped->m_options->value_get("Threshhold", "?"), "99.000000");

    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = std::make_shared<Merge>();
    // This merge does not offer "Pick_Threshhold", so the pick falls back to its first column,
    // Pick_A, and the event comes from pickEvent().
    auto withMerge = built<StreamItem_UI_PickerTAP>({}, shared);
    withMerge->applyToItem();
    EXPECT_EQ(withMerge->m_options->value_get("PickEvent", "?"), "Trough");
    EXPECT_EQ(withMerge->m_options->value_get("Pick", "?"), "Pick_A");
}

// The energy onset shows a stored number that does not read as it is and
// refuses it on its field when applied, the record keeping it; a number in
// range is stored. The nearest-time and snap panels offer their own events;
// sliders and header edits only announce; the snap panel's polygon choices
// reach the record after a run.
TEST(PickerEditors, OnsetNearestTimeAndSnap)
{
    auto energy = built<StreamItem_UI_EnergyOnset>({{"m_lePercent", "abc"}});
    EXPECT_EQ(energy->m_lePercent->text(), "abc");
    {
        // Takes the message that the refused number raises. The scope ends before the valid number
        // is applied.
        Tarnwick::Test::ScriptedAskScope ask;
        energy->applyToItem();
        // Has to stop the test if there is no message, as the next line reads the first one.
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, "Percent maximum");
    }
    // A refused apply leaves both sides alone: the record keeps its old value and the field keeps
    // the text for the user to correct.
    EXPECT_EQ(energy->m_options->value_get("m_lePercent", "?"), "abc");
    EXPECT_EQ(energy->m_lePercent->text(), "abc");
    energy->m_lePercent->setText("99");
    energy->applyToItem();
    // The number is read and written out again, so a typed "99" is stored with six decimals.
    EXPECT_EQ(energy->m_options->value_get("m_lePercent", "?"), "99.000000");

    auto nearest = built<StreamItem_UI_PickerTimeZero>({{"PickEvent", "None"}});
    EXPECT_EQ(nearest->m_comboEvent->currentText(), "None");
    auto snap = built<StreamItem_UI_SnapToEvent>({{"PickEvent", "NoSnap"}});
    EXPECT_EQ(snap->m_comboEvent->currentText(), "NoSnap");

    auto onset = built<StreamItem_UI_AmpOnset>();
    QSignalSpy announced(onset.get(), &StreamItem_UI::parametersModified);
    onset->m_leOutlierKillDT->setText("77");
    onset->handleHeaders();
    // A null slider is accepted, so the announcement does not depend on which slider moved.
    onset->handleSlider(nullptr);
    EXPECT_EQ(announced.count(), 2);
    // The field shows 77, but both handlers only announced, so the record still has the default.
    EXPECT_EQ(onset->m_options->value_get("m_leOutlierKillDT", "?"), "200");

    // This is the editor's own record, not a copy. Taking the key out makes it visible which call
    // writes it: applyToItem() leaves it absent, and refreshFromGather() stores "0".
    auto record = snap->m_options;
    record->value_remove("PickerShotPolygonRequirement");
    snap->applyToItem();
    EXPECT_FALSE(record->value_exists("PickerShotPolygonRequirement"));
    snap->refreshFromGather();
    EXPECT_EQ(record->value_get("PickerShotPolygonRequirement", "?"), "0");
}

// The moveout and picker panels' numbers are refused on their field outside
// the range the item reads them with; a field the item reads only under a
// box is stored as typed while the box is off.
TEST(MoveoutEditors, TypedNumbersStoredOrRefused)
{
    const MakeEditor neighbours = makeEditor<StreamItem_UI_MoveoutNeighborPicks>();
    const MakeEditor trend = makeEditor<StreamItem_UI_MoveoutTrend>();
    const MakeEditor azimuth = makeEditor<StreamItem_UI_MoveoutTrendAzimuth>();
    const MakeEditor window = makeEditor<StreamItem_UI_TimeWindow>();
    // Turns on the box under which the window fields are read. With it a sample count of 39 is
    // refused; without it even "abc" is stored as typed.
    const Texts windowed = {{"m_chkCreateWindowedGather", "1"}};
    // A row gives the editor, the options stored beforehand, the field's caption and the typed
    // text. A key at the end means that the text must be stored under it, and a row without one
    // expects a refusal: "900" goes to MaxOffset, while "abc" in the same field is turned down.
    for (const TypedField& c : {
             TypedField{neighbours, {}, "Maximum shot/station distance", "abc"},
             TypedField{neighbours, {}, "Maximum shot/station distance", "900", "MaxOffset"},
             TypedField{trend, {}, "Bulk time shift", "20000"},
             TypedField{trend, windowed, "Window time", "abc"},
             TypedField{trend, windowed, "Window num samples", "39"},
             TypedField{trend, {}, "Window num samples", "abc", "m_leWindowNumSamp"},
             TypedField{azimuth, {}, "Bulk time shift", "abc"},
             TypedField{azimuth, {}, "Bulk time shift", "-12.5", "m_leBulk"},
             TypedField{window, {}, "Sample interval (ms)", "1"},
             TypedField{window, {}, "Sample count", "abc"},
             TypedField{window, {}, "Start time (ms)", "-100", "m_leTime"},
         })
        expectTypedField(c);
}

// The same row scheme for the picker panels. Pairs of rows enclose a limit: with STA/LTA on, a
// long window of 45 is refused and 50 is stored.
TEST(PickerEditors, TypedNumbersStoredOrRefused)
{
    const MakeEditor tap = makeEditor<StreamItem_UI_PickerTAP>();
    const MakeEditor onset = makeEditor<StreamItem_UI_AmpOnset>();
    const MakeEditor timeZero = makeEditor<StreamItem_UI_PickerTimeZero>();
    const Texts staLta = {{"m_chkSTALTA", "1"}};
    // Serves both the threshold picker and the amplitude onset, which use the same key for this
    // box.
    const Texts killing = {{"m_chkKillOutliers", "1"}};
    // Rows with empty options leave the box off, so "abc" as short window and -1 as minimum change
    // are stored unread. A loop count of 1.5 is refused because the field takes whole numbers.
    for (const TypedField& c : {
             TypedField{tap, staLta, "Short term window (ms)", "abc"},
             TypedField{tap, staLta, "Long term window (ms)", "45"},
             TypedField{tap, staLta, "Long term window (ms)", "50", "m_leLongWindow"},
             TypedField{tap, {}, "Short term window (ms)", "abc", "m_leShortWindow"},
             TypedField{tap, {{"m_chkVelFan", "1"}}, "Maximum velocity", "300000"},
             TypedField{tap, {{"m_chkOutliers", "1"}}, "Loop count", "1.5"},
             TypedField{tap, killing, "Outlier kill radius(ms)", "abc"},
             TypedField{onset, killing, "Outlier kill radius(ms)", "4"},
             TypedField{onset, killing, "Outlier kill radius(ms)", "9900", "m_leOutlierKillDT"},
             TypedField{timeZero, {{"m_chk_apply_limit", "1"}}, "Minimum change value (ms)", "abc"},
             TypedField{timeZero, {}, "Minimum change value (ms)", "-1", "m_le_limit"},
         })
        expectTypedField(c);
}
