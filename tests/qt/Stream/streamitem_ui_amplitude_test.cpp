/*
 * Drives the amplitude editors' panels and checks what reaches the record behind them. The tests
 * build an editor over a DataStore the test also holds, call editorWidget to create the controls,
 * change a control and trigger the store by a key, a signal, handleEditor or applyToItem. They
 * then read the record back, with "?" as the fallback that makes an absent key show up as a
 * mismatch. QSignalSpy counts parametersModified, so a store that announces twice or a refusal
 * that announces at all fails.
 */
#include "qt/Stream/streamitem_ui_amplitude.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Stream/streamitem_ui_filter.h"
#include "qt/Stream/streamitem_ui_picker.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stream/editor_record_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::vector<QLineEdit*> edits(QWidget* panel)
{
    // findChildren searches the whole widget tree, so a line edit nested in a sub-widget counts
    // too; an empty result means the panel has none at any depth.
    std::vector<QLineEdit*> v;
    for (QLineEdit* e : panel->findChildren<QLineEdit*>()) v.push_back(e);
    return v;
}

}  // namespace

// STA/LTA: shown defaults 250 and 50; a typed number is stored "%f" as
// typed.
TEST(AmplitudeEditors, StaLtaStoresTypedNumbers)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_STA_LTA editor(std::make_shared<StreamSharedData>(), options);
    // The build has to come first: the m_le and m_chk pointers are dereferenced right below.
    editor.editorWidget();
    EXPECT_EQ(editor.m_leLongWindow->text(), "250");
    EXPECT_EQ(editor.m_leShortWindow->text(), "50");
    EXPECT_FALSE(editor.m_chkOutputRatio->isChecked());

    for (const auto& [typed, stored] : std::vector<std::pair<QString, std::string>>{{"5", "5.000000"},
                                                                                   {"75.5", "75.500000"}}) {
        // A fresh spy for each number keeps the expected count at 1 instead of adding up over the
        // loop.
        QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
        editor.m_leShortWindow->setText(typed);
        // setText does not emit returnPressed, so a real key press follows. Return makes QLineEdit
        // emit both returnPressed and editingFinished, and the editor must still announce only
        // once.
        QTest::keyClick(editor.m_leShortWindow, Qt::Key_Return);
        EXPECT_EQ(modified.count(), 1) << typed.toStdString();
        EXPECT_EQ(options->value_get("le_ShortWindow", "?"), stored);
        // The field is not rewritten from the record: it goes on showing 5 while the record holds
        // 5.000000.
        EXPECT_EQ(editor.m_leShortWindow->text(), typed);
    }
    editor.m_chkOutputRatio->click();
    EXPECT_EQ(options->value_get("chk_OutputRatio", "?"), "1");
    // Nobody typed in the long window, yet it is stored: applying one control writes the shown
    // values of the others as well.
    EXPECT_EQ(options->value_get("le_LongWindow", "?"), "250.000000");
}

// Edge detector: shows 10, 1, 1 and stores the counts as typed.
TEST(AmplitudeEditors, EdgeDetectorCounts)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_EdgeDetector editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    EXPECT_EQ(editor.m_leWindow->text(), "10");
    EXPECT_EQ(editor.m_leGap->text(), "1");
    EXPECT_EQ(editor.m_leIterations->text(), "1");
    // All three numbers are ones the fields accept; the next test has a loop count of 50 and a
    // window of 4 refused.
    editor.m_leIterations->setText("10");
    editor.m_leGap->setText("100");
    editor.m_leWindow->setText("5");
    editor.handleEditor();
    EXPECT_EQ(options->value_get("m_leniter", "?"), "10");
    EXPECT_EQ(options->value_get("m_legap", "?"), "100");
    EXPECT_EQ(options->value_get("m_lewindow", "?"), "5");
    // The untouched box is written as an explicit "0", not left out of the record.
    EXPECT_EQ(options->value_get("m_chk_threepoint", "?"), "0");
}

// A number an item's record would take that is no number or lies outside
// its range is refused on its field: the text stays, the record keeps what
// it held and nothing is announced. While the texts stay the same the
// applying of every panel (after any change of the stream) refuses without
// a word; the next Return in the field says it again.
TEST(StreamEditors, NumbersAreStoredAsTypedOrRefusedOnTheirField)
{
    using Make = std::function<std::shared_ptr<StreamItem_UI>(std::shared_ptr<DataStore>)>;
    // The pointer argument only carries a type: decltype reads the editor class from it and it is
    // never dereferenced, which is why null pointers are passed below.
    const auto make = [](auto* type) -> Make {
        using Editor = std::remove_pointer_t<decltype(type)>;
        return [](std::shared_ptr<DataStore> o) {
            return std::make_shared<Editor>(std::make_shared<StreamSharedData>(), std::move(o));
        };
    };
    struct Case {
        Make make;
        const char* field;
        const char* typed;
    };
    const Make staLta = make(static_cast<StreamItem_UI_STA_LTA*>(nullptr));
    const Make edge = make(static_cast<StreamItem_UI_EdgeDetector*>(nullptr));
    const Make onset = make(static_cast<StreamItem_UI_EnergyOnset*>(nullptr));
    const Make bandPass = make(static_cast<StreamItem_UI_Filter_BandPass*>(nullptr));
    // The cases mix words, an empty text and numbers out of range. An empty gap count is refused,
    // not read as 0. Corner #4 refuses 250, while the band-pass test in the filter tests stores
    // 200 there.
    for (const Case& c : {Case{staLta, "Short window (ms)", "abc"}, Case{staLta, "Long window (ms)", "9000"},
                          Case{edge, "Loop count", "50"}, Case{edge, "Number of window samples", "4"},
                          Case{edge, "Number of gap samples", ""}, Case{onset, "Percent maximum", "100"},
                          Case{onset, "Window min (ms)", "x"}, Case{bandPass, "Corner #4", "250"},
                          Case{bandPass, "Corner #1", "-40"}, Case{bandPass, "Corner #3", "high"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        auto options = std::make_shared<DataStore>();
        const auto editor = c.make(options);
        QWidget* panel = editor->editorWidget();
        auto* edit = labeledControl<QLineEdit>(panel, c.field);
        ASSERT_TRUE(edit);
        // Applying once before the snapshot fills the record with the defaults. Otherwise a later
        // apply could add missing keys, and the comparison could not tell that from a refused text
        // getting through.
        editor->applyToItem();
        const Texts before = texts(*options);
        // Made anew for each case, so its list of messages starts empty; it must exist before
        // returnPressed for the refusal to be recorded in it.
        ScriptedAskScope ask;
        QSignalSpy modified(editor.get(), &StreamItem_UI::parametersModified);
        edit->setText(c.typed);
        Q_EMIT edit->returnPressed();
        EXPECT_EQ(edit->text(), c.typed);
        // ASSERT, since the next line indexes the first message.
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.field);
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(texts(*options), before);
        // This stands for the apply that runs on every panel after a stream change: same text, so
        // still one message. The Return below is the user asking again and brings the count to 2.
        editor->applyToItem();
        EXPECT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(texts(*options), before);
        Q_EMIT edit->returnPressed();
        EXPECT_EQ(ask.ask->said.size(), 2u);
        EXPECT_EQ(modified.count(), 0);
    }
}

// The AGC window is stored as typed, numbers or not.
TEST(AmplitudeEditors, AgcStoresTextAsTyped)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_AGC editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    // A word passes here because this field has no number check, unlike the windows of the other
    // editors above.
    editor.m_leWindow->setText("fast");
    editor.handleEditor();
    EXPECT_EQ(options->value_get("Window", "?"), "fast");
}

// Slider editors show the stored value read with its own clamp; the slider
// writes its value back "%f". A Gaussian taper stored at 1500 keeps 1500 (the
// slider grows its range), 3000 becomes 2000.
TEST(AmplitudeEditors, SliderEditorsReadWithTheirClamps)
{
    // shown serves twice: as the value a slider must have after the build and, printed with "%f",
    // as the text the record must hold after applying.
    struct Case {
        std::function<std::shared_ptr<StreamItem_UI>(std::shared_ptr<DataStore>)> make;
        std::string key;
        std::string stored;
        double shown;
    };
    auto shared = std::make_shared<StreamSharedData>();
    const auto gaussian = [shared](auto o) { return std::make_shared<StreamItem_UI_Gaussian_Taper>(shared, o); };
    // A number out of range goes to the nearest limit (0.01 to 0.1, 500 to 200, -5 to 0), whereas
    // text that is no number gives the default, here 100.
    const std::vector<Case> cases = {
        {gaussian, "m_slider_window", "1500", 1500},
        {gaussian, "m_slider_window", "3000", 2000},
        {gaussian, "m_slider_window", "bad", 100},
        {[shared](auto o) { return std::make_shared<StreamItem_UI_AmplitudeRange>(shared, o); }, "m_slider_power",
         "0.01", 0.1},
        {[shared](auto o) { return std::make_shared<StreamItem_UI_Center_Window>(shared, o); }, "m_slider_taper",
         "500", 200},
        {[shared](auto o) { return std::make_shared<StreamItem_UI_NLAMP>(shared, o); }, "m_slider_percent", "-5", 0},
    };
    for (const Case& c : cases) {
        auto options = record({{c.key, c.stored}});
        auto editor = c.make(options);
        QWidget* panel = editor->editorWidget();
        // A case names no slider, so every slider's value is collected and one match is enough.
        // The check by key after applyToItem ties the value to the right parameter.
        std::vector<double> values;
        for (auto* s : panel->findChildren<SliderParameter_Double*>()) values.push_back(s->value());
        ASSERT_FALSE(values.empty());
        bool found = false;
        for (double v : values) found = found || std::abs(v - c.shown) < 1e-9;
        EXPECT_TRUE(found) << c.key << " " << c.stored;
        // Building only shows the clamped value; applying also replaces the stored one, so a
        // record of "3000" ends as "2000.000000".
        editor->applyToItem();
        char expected[64];
        std::snprintf(expected, sizeof expected, "%f", c.shown);
        EXPECT_EQ(options->value_get(c.key, "?"), expected) << c.key << " " << c.stored;
    }

    // The panel can be built without any record. text() returns the label's markup as it was set,
    // so the tags belong to the expected string.
    StreamItem_UI_Gaussian_Taper taper(shared, nullptr);
    auto* note = taper.editorWidget()->findChild<ColorLabel*>();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "<font color=red>Requires moveout (either trend, tomo, etc)</font>");
    EXPECT_EQ(note->alignment(), Qt::AlignCenter);
}

// A slider move applies and emits once.
TEST(AmplitudeEditors, SliderMoveApplies)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_NLAMP editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    // Setting the text and calling handleValue takes the slider's own path for a typed number,
    // which must end in a single apply of the editor.
    editor.m_sliderWindow->m_value->setText("800");
    editor.m_sliderWindow->handleValue();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_slider_window", "?"), "800.000000");
}

// Editors without parameters show an empty panel and never change their
// options; applying an unbuilt editor writes nothing.
TEST(AmplitudeEditors, EmptyPanelsAndUnbuiltEditorsWriteNothing)
{
    // Each record starts with one key these editors do not know, so finding exactly "x" afterwards
    // shows that nothing was added and nothing removed.
    auto shared = std::make_shared<StreamSharedData>();
    for (auto editor : std::vector<std::shared_ptr<StreamItem_UI>>{
             std::make_shared<StreamItem_UI_RMS>(shared, record({{"x", "1"}})),
             std::make_shared<StreamItem_UI_FlipPolarity>(shared, record({{"x", "1"}})),
             std::make_shared<StreamItem_UI_AmpSquared>(shared, record({{"x", "1"}}))}) {
        QWidget* panel = editor->editorWidget();
        EXPECT_TRUE(edits(panel).empty());
        editor->handleEditor();
        EXPECT_EQ(editor->m_options->value_keys(), std::vector<std::string>{"x"});
    }
    auto options = record({{"le_ShortWindow", "77"}});
    StreamItem_UI_STA_LTA unbuilt(shared, options);
    unbuilt.applyToItem();
    // Had the defaults been written without a panel, le_LongWindow and others would appear here.
    EXPECT_EQ(options->value_keys(), std::vector<std::string>{"le_ShortWindow"});
}
