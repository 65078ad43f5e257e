/*
 * Drives the pattern recognition editor through its widgets and compares the outcome with the
 * DataStore that the test and the editor share. Building the panel moves values from record to
 * widgets and fills in missing keys; an update moves them back from widgets to record. The tests
 * therefore build the panel first, then change a widget or emit its signal, and finally read the
 * record. Typed numbers go through the shared typed-field helper, one table row per field.
 */
#include "qt/Stream/streamitem_ui_patternrecognition.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Serves both as the expected record after building and as the base for the expected record after
// an update. The tests compare whole maps, so a missing key, an extra key or a differently written
// number such as "0.30" fails.
const std::map<std::string, std::string> kDefaults = {
    {"m_leTimeWindowMin", "-400"}, {"m_leTimeWindowMax", "400"}, {"m_chk_taper", "1"},
    {"m_chkDespiker", "0"}, {"m_leDespikeRatio", "0.3"}, {"m_cmbOutput", "0"},
    {"m_cmbMethodPhase1", "2"}, {"m_cmbNumTraces", "1"}, {"m_cmbNumSamples", "3"},
    {"m_leMaxTime", "20"}, {"m_leNumTime", "24"}, {"m_leWC_CorrWindow", "124"},
    {"m_leWC_MaxShift", "24"}, {"m_leWC_SampleSkip", "5"}, {"m_cmbWC_Loops", "0"},
    {"m_leMaxAllowedShift", "4"}, {"m_leCrossCorrWindow", "21"}, {"m_leMinAllowedCrossCor", "0.8"},
    {"m_leWeightScalar", "4"}, {"m_leMinWeight", "0.005"}, {"m_cmbPathLengthScalar", "1"},
    {"m_cmbPhase2Gap", "0"}, {"m_chkSyn", "0"}, {"m_leSynWave", "30"},
    {"m_leSynAmp", "40"}, {"m_leSynNoise", "0.2"}, {"m_leJitter", "0.0"}, {"m_cmbNumIter", "0"}};

// Copies the record into a sorted map, so the order of its keys does not matter. No default is
// "?", so a listed key that yields no value shows up as a mismatch.
std::map<std::string, std::string> contents(DataStore& d)
{
    std::map<std::string, std::string> m;
    for (const auto& k : d.value_keys()) m[k] = d.value_get(k, "?");
    return m;
}

}  // namespace

// Building fills the record with the 28 defaults and emits nothing; Return in
// one line edit stores every key once more (the typed text verbatim).
TEST(PatternRecognitionEditor, DefaultsAndUpdate)
{
    auto options = std::make_shared<DataStore>();
    Stream_PatternRecognition_V1_UI editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_PatternRecognition_v1");
    // The spy has to exist before editorWidget() runs, otherwise a signal emitted during building
    // would go uncounted.
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(contents(*options), kDefaults);
    auto* tabs = panel->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    std::vector<QString> names;
    for (int i = 0; i < tabs->count(); ++i) names.push_back(tabs->tabText(i));
    EXPECT_EQ(names, (std::vector<QString>{"Step 1", "Step 2", "Synthetic", "Iteration"}));
    // The total counts the centre trace too: 4 on either side plus 1 gives 9.
    EXPECT_EQ(editor.m_cmbNumTraces->itemText(3), "+/- 4 traces (9 total traces)");
    EXPECT_EQ(editor.m_cmbPhase2Gap->count(), 10);

    // Only the record changes here; the line edit still shows 40. The update below must write 40
    // back, which is why the expected map differs from the defaults in the time window alone.
    options->value_set("m_leSynAmp", "changed behind the panel");
    editor.m_leTimeWindowMin->setText(" -250");
    // setText() does not emit returnPressed, so the signal is raised by hand.
    editor.m_leTimeWindowMin->returnPressed();
    EXPECT_EQ(modified.count(), 1);
    auto expected = kDefaults;
    expected["m_leTimeWindowMin"] = " -250";
    EXPECT_EQ(contents(*options), expected);
    // A second call hands back the same widget instead of building another panel.
    EXPECT_EQ(editor.editorWidget(), panel);
}

// Stored combo indexes are pulled to their limits; the phase-1 method
// enables the window or the correlation-weight controls at each update.
TEST(PatternRecognitionEditor, ClampsAndMethodStates)
{
    auto options = std::make_shared<DataStore>();
    // One index lies above the last entry and one below the first. Left as it is, -1 would mean
    // "no selection" to a QComboBox and the text would be empty.
    options->value_set("m_cmbOutput", "9");
    options->value_set("m_cmbMethodPhase1", "-1");
    Stream_PatternRecognition_V1_UI editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    EXPECT_EQ(editor.m_cmbOutput->currentText(), "Phase 1 correlation weight");
    EXPECT_EQ(editor.m_cmbMethodPhase1->currentText(), "Skip enhancement");

    struct Case { int method; bool windows, corrWeight; };
    // The order matters: the combo starts at index 0 after the limit is applied, and QComboBox
    // signals only a real change. Going 2, 1, 0 makes each step a change that triggers an update.
    for (const Case& c : {Case{2, false, true}, Case{1, true, false}, Case{0, false, false}}) {
        editor.m_cmbMethodPhase1->setCurrentIndex(c.method);
        EXPECT_EQ(options->value_get("m_cmbMethodPhase1", "?"), std::to_string(c.method));
        // The list type is spelled out because the pointers are of different widget classes, from
        // which a common element type could not be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{editor.m_leMaxTime, editor.m_leNumTime, editor.m_cmbNumSamples})
            EXPECT_EQ(w->isEnabled(), c.windows) << c.method;
        for (QWidget* w : std::initializer_list<QWidget*>{editor.m_leWC_CorrWindow, editor.m_leWC_MaxShift,
                                                         editor.m_leWC_SampleSkip})
            EXPECT_EQ(w->isEnabled(), c.corrWeight) << c.method;
        // These two stay enabled whichever of the three methods is chosen.
        EXPECT_TRUE(editor.m_cmbNumTraces->isEnabled());
        EXPECT_TRUE(editor.m_cmbWC_Loops->isEnabled());
    }
}

// The numbers the item reads are refused on their field outside its range;
// the rows of a phase 1 method not chosen and the rows the item does not
// read are stored as typed.
TEST(PatternRecognitionEditor, TypedNumbersStoredOrRefused)
{
    const MakeEditor make = makeEditor<Stream_PatternRecognition_V1_UI>();
    const Texts windows = {{"m_cmbMethodPhase1", "1"}};
    const Texts weights = {{"m_cmbMethodPhase1", "2"}};
    for (const TypedField& c : {
             // A row that ends with a record key expects the text to be stored under that key; a
             // row without one expects a refusal. "abc" as max time shows both: refused with
             // method 1, stored with method 2.
             TypedField{make, {}, "Time window start", "abc"},
             TypedField{make, {}, "Time window end", "-5"},
             TypedField{make, {{"m_chkDespiker", "1"}}, "Despike ratio (out/in)", "1"},
             TypedField{make, {}, "Despike ratio (out/in)", "abc", "m_leDespikeRatio"},
             TypedField{make, windows, "Window: Number of times", "6"},
             TypedField{make, windows, "Window: Max time (ms)", "abc"},
             TypedField{make, weights, "Window: Max time (ms)", "abc", "m_leMaxTime"},
             TypedField{make, weights, "CorrWeight: Sample skip", "12"},
             TypedField{make, weights, "CorrWeight: Corr window (ms)", "64", "m_leWC_CorrWindow"},
             TypedField{make, {}, "Min cross corr", "abc", "m_leMinAllowedCrossCor"},
         })
        expectTypedField(c);
}
