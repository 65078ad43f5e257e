/*
 * Checks the filter editors' panels against the records they edit: what a new panel shows for
 * missing, out-of-range or unreadable values, and what is written back once a control changes or
 * applyToItem runs. Most tests attach a spy before editorWidget, so that an announcement during
 * the build is caught, then work the controls through the editor's members and read the record.
 * Building and applying are kept apart on purpose, because panels differ in whether the build
 * alone writes anything. The last test runs a table of typed texts through a shared helper.
 */
#include "qt/Stream/streamitem_ui_filter.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/Stream/editor_record_testing.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <tuple>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// label text -> line-edit text of a grid panel, row by row.
std::vector<std::pair<QString, QString>> rows(QWidget* panel)
{
    std::vector<std::pair<QString, QString>> v;
    // Only one grid is read. A panel without a grid gives an empty list, which then fails the
    // caller's comparison instead of crashing.
    auto* grid = panel->findChild<QGridLayout*>();
    if (!grid) return v;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // itemAtPosition gives null for an empty cell and qobject_cast gives null for another
        // widget type. Rows without a label on the left and a line edit on the right, such as
        // headings and check boxes, are therefore left out of the list.
        QLayoutItem* left = grid->itemAtPosition(r, 0);
        QLayoutItem* right = grid->itemAtPosition(r, 1);
        auto* label = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
        auto* edit = right ? qobject_cast<QLineEdit*>(right->widget()) : nullptr;
        if (label && edit) v.emplace_back(label->text(), edit->text());
    }
    return v;
}

}  // namespace

// Band-pass: shows 3, 6, 30, 40; building leaves exactly those texts under
// "Corner1".."Corner4" and emits nothing; a typed corner in the filter's
// range is stored as typed.
TEST(FilterEditors, BandPassCorners)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_Filter_BandPass editor(std::make_shared<StreamSharedData>(), options);
    // The item already exists after construction; it does not wait for the panel.
    EXPECT_EQ(editor.m_item->className(), "Stream_Filter_BandpPass");
    // Connected before the build, so the count of 0 below covers everything the build does.
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(rows(panel), (std::vector<std::pair<QString, QString>>{
                               {"Corner #1", "3"}, {"Corner #2", "6"}, {"Corner #3", "30"}, {"Corner #4", "40"}}));
    EXPECT_EQ(modified.count(), 0);
    // Building this panel writes its defaults, unlike the trace mixer's panel further down, which
    // stores nothing until it is applied. The comparison also fails on any extra key.
    EXPECT_EQ(options->value_keys(), (std::vector<std::string>{"Corner1", "Corner2", "Corner3", "Corner4"}));
    const std::vector<std::string> defaults = {"3", "6", "30", "40"};
    // The record's keys count from 1 while m_leCorner counts from 0, so index 3 is stored under
    // "Corner4".
    for (int i = 0; i < 4; ++i) EXPECT_EQ(options->value_get("Corner" + std::to_string(i + 1), "?"), defaults[i]);

    const struct {
        int corner;
        const char* typed;
        const char* taken;
    } cases[] = {{0, "0", "0"}, {3, "200", "200"}, {1, "12.5", "12.5"}};
    // One spy and one editor serve all the cases, so the expected count grows by one each time and
    // earlier corners stay changed: at the end the panel holds 0, 12.5, 30 and 200.
    int emitted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = editor.m_leCorner[c.corner];
        edit->setText(c.typed);
        // Calling the signal directly stands for the Return key and needs neither focus nor a
        // visible window.
        edit->returnPressed();
        EXPECT_EQ(modified.count(), ++emitted);
        EXPECT_EQ(edit->text(), c.taken);
        EXPECT_EQ(options->value_get("Corner" + std::to_string(c.corner + 1), "?"), c.taken);
    }
}

// The sort lists show their column names whole at the panel's smallest
// size, before any gather has filled them.
TEST(FilterEditors, BruteStackSortNamesShowWhole)
{
    StreamItem_UI_BruteStack editor(std::make_shared<StreamSharedData>(), std::make_shared<DataStore>());
    QWidget* panel = editor.editorWidget();
    // The smallest size is the hard case: with more room a list that is too narrow for its text
    // might still pass.
    panel->resize(panel->minimumSizeHint());
    panel->show();
    // Widths are final only after the layout has run, which needs the panel shown and its events
    // processed.
    QApplication::processEvents();
    for (HeaderSelectorWidget_Grid* h : {editor.m_sort1HeaderWidget, editor.m_sort2HeaderWidget}) {
        QLineEdit* edit = h->m_columns->lineEdit();
        // lineEdit() is null for a combo box that is not editable.
        ASSERT_TRUE(edit);
        SCOPED_TRACE(edit->text().toStdString());
        // Compares the edit's width with the pixel width of its text in its own font, so the check
        // does not depend on the font of the machine.
        EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()));
    }
    panel->hide();
}

// White noise: the one row the item reads, under its heading; no row
// offers a sine-wave setting the item would not read.
TEST(FilterEditors, WhiteNoisePanel)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_WhiteNoise editor(std::make_shared<StreamSharedData>(), options);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(rows(panel),
              (std::vector<std::pair<QString, QString>>{{"White noise relative amplitude", "2.0"}}));
    auto* grid = panel->findChild<QGridLayout*>();
    // The heading sits in the second column of row 0, where rows() looks for a line edit; that is
    // why the list above has one entry and the heading is read separately.
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 1)->widget())->text(),
              "<font color=blue>Random noise</font>");
    editor.m_leNoiseLevel->setText("1.5");
    editor.m_leNoiseLevel->returnPressed();
    EXPECT_EQ(options->value_get("m_leNoiseLevel", "?"), "1.5");
    EXPECT_FALSE(options->value_exists("m_leSine_MaxFreq"));
}

// Slider panels show the stored value at its nearest limit, the default for
// text that is not a number; building does not emit.
TEST(FilterEditors, SlidersShowClampedValues)
{
    auto shared = std::make_shared<StreamSharedData>();
    struct Case {
        std::string stored;
        double shown;
    };
    // 500 lies above the range and stops at 360, "bad" falls back to the default 0, and -45 is
    // inside the range and stays.
    for (const Case& c : {Case{"500", 360}, Case{"bad", 0}, Case{"-45", -45}}) {
        StreamItem_UI_Filter_RotatePhase editor(shared, record({{"m_slider", c.stored}}));
        QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
        editor.editorWidget();
        EXPECT_DOUBLE_EQ(editor.m_slider->value(), c.shown) << c.stored;
        EXPECT_EQ(modified.count(), 0);
    }

    // Only the window is stored, and below its limit: it shows as 20, while the missing ratio
    // shows its default 0.5.
    auto options = record({{"m_slider_window", "5"}});
    StreamItem_UI_KillNoisyTraces kill(shared, options);
    QSignalSpy modified(&kill, &StreamItem_UI::parametersModified);
    kill.editorWidget();
    EXPECT_EQ(modified.count(), 0);
    EXPECT_DOUBLE_EQ(kill.m_sliderWindow->value(), 20);
    EXPECT_DOUBLE_EQ(kill.m_sliderRatio->value(), 0.5);
    EXPECT_EQ(kill.m_chkKill->text(), "Kill traces with noise ratio larger than max allowed:");
    kill.m_chkKill->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_chk_kill", "?"), "1");
    // The click on the box stored the whole panel, so the old "5" has given way to the clamped
    // value the slider showed.
    EXPECT_EQ(options->value_get("m_slider_window", "?"), "20.000000");
    EXPECT_EQ(options->value_get("m_slider_ratio", "?"), "0.500000");
}

// Envelope: a click stores both boxes and emits once; despike texts as typed.
TEST(FilterEditors, EnvelopeAndDespike)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_SimpleEnvelope envelope(shared, options);
    envelope.editorWidget();
    EXPECT_FALSE(envelope.m_chkRefine->isChecked());
    EXPECT_FALSE(envelope.m_chkUseHilbert->isChecked());
    QSignalSpy modified(&envelope, &StreamItem_UI::parametersModified);
    // click() acts like a user's click and emits clicked, which setChecked would not do.
    envelope.m_chkUseHilbert->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_chkUseHilbert", "?"), "1");
    EXPECT_EQ(options->value_get("m_chkRefine", "?"), "0");

    // A stored key no item reads is not offered; the record keeps it as it was.
    auto despikeOptions = record({{"MaxIter", "x9"}});
    StreamItem_UI_Filter_FrequencyDespike despike(shared, despikeOptions);
    EXPECT_EQ(rows(despike.editorWidget()), (std::vector<std::pair<QString, QString>>{{"Spike amplitude", "0.3"}}));
    // The blanks around the number neither cause a refusal nor get trimmed; the record receives
    // the text exactly as it stands in the field.
    despike.m_leSpikeLevel->setText(" 0.5 ");
    despike.handleEditor();
    EXPECT_EQ(despikeOptions->value_get("m_leSpikeLevel", "?"), " 0.5 ");
    EXPECT_EQ(despikeOptions->value_get("MaxIter", "?"), "x9");
}

// create gives an editor of the same class over the record passed in.
TEST(FilterEditors, CreateKeepsClassAndRecord)
{
    auto shared = std::make_shared<StreamSharedData>();
    // A prototype needs no record of its own; create supplies one.
    StreamItem_UI_Filter_RotatePhase prototype(shared, nullptr);
    EXPECT_EQ(prototype.className(), "StreamItem_UI_Filter_RotatePhase");
    auto options = std::make_shared<DataStore>();
    auto made = prototype.create(options);
    EXPECT_EQ(made->className(), "StreamItem_UI_Filter_RotatePhase");
    // These compare pointers, not contents. Editor and item must share the very record passed in,
    // or what the editor writes would never reach the item.
    EXPECT_EQ(made->m_options, options);
    EXPECT_EQ(made->m_item->m_options, options);
    EXPECT_EQ(made->m_sharedData, shared);
}

// Brute stack: the first update completes the record with the defaults; the
// trace count is stored as the half-width n; a stored 10 shows the last entry.
TEST(FilterEditors, BruteStackDefaultsAndCount)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_BruteStack editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_BruteStack");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.editorWidget();
    EXPECT_EQ(modified.count(), 0);
    // Applied with nothing touched, so every value below is a default the panel showed.
    editor.applyToItem();
    const std::map<std::string, std::string> expected = {
        {"m_sort1HeaderWidget_table", "Station"}, {"m_sort1HeaderWidget_column", "LineNumber"},
        {"m_sort2HeaderWidget_table", "Station"}, {"m_sort2HeaderWidget_column", "PointNumber"},
        {"m_cmbTraceCount", "2"}, {"m_leMinTime", "-300"}, {"m_leMaxTime", "300"},
        {"m_leNoiseTimeWindow", "300"}, {"m_chkApplyNoise", "0"}};
    for (const auto& [k, v] : expected) EXPECT_EQ(options->value_get(k, "?"), v) << k;
    EXPECT_EQ(editor.m_cmbTraceCount->count(), 9);

    // The entry names both numbers: 5 traces to either side and the centre one make 2 * 5 + 1 =
    // 11. The record gets the 5, neither the total nor the list index 4.
    const int index = editor.m_cmbTraceCount->findText("+/- 5 traces (11 total traces)");
    ASSERT_EQ(index, 4);
    // setCurrentIndex emits currentIndexChanged even when called from code, so no separate apply
    // is needed.
    editor.m_cmbTraceCount->setCurrentIndex(index);
    // The spy has been counting since before the build, so a total of 1 leaves room for the list
    // change only; the applyToItem above announced nothing.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_cmbTraceCount", "?"), "5");

    // Stored counts as shown by a new panel (nothing runs while it is built).
    for (const auto& [stored, shown] : std::vector<std::pair<std::string, int>>{
             {"5", 4}, {"10", 8}, {"0", 0}, {"-3", 0}, {"x", 1}}) {
        // Counts below the list ("0", "-3") show the first entry and 10 shows the last, index 8.
        // Text that is no number shows index 1.
        StreamItem_UI_BruteStack other(std::make_shared<StreamSharedData>(), record({{"m_cmbTraceCount", stored}}));
        QSignalSpy spy(&other, &StreamItem_UI::parametersModified);
        other.editorWidget();
        EXPECT_EQ(other.m_cmbTraceCount->currentIndex(), shown) << stored;
        EXPECT_EQ(spy.count(), 0) << stored;
    }
}

// Brute stack: a gather's dictionary reaches both selectors, which keep the
// stored names; a chosen column is what the next update stores.
TEST(FilterEditors, BruteStackFollowsGatherHeaders)
{
    // Just one of the four names is stored, so the test covers both a stored name and a default
    // one surviving the refresh.
    auto options = record({{"m_sort2HeaderWidget_column", "Easting"}});
    StreamItem_UI_BruteStack editor(std::make_shared<StreamSharedData>(), options);
    auto dict = std::make_shared<GatherDictionary>();
    // Two tables, Station with three columns and Trace with one, which is the count of 2 expected
    // in the table list below.
    for (const char* c : {"LineNumber", "PointNumber", "Easting"}) dict->addEntry("Station", c, 6);
    dict->addEntry("Trace", "Offset", 6);
    editor.m_headerDictionary = dict;
    editor.refreshFromGather();  // no panel yet: nothing to do
    editor.editorWidget();
    // The refresh has to be repeated after the build, since the earlier call had no selectors to
    // fill.
    editor.refreshFromGather();
    EXPECT_EQ(editor.m_sort1HeaderWidget->m_tables->count(), 2);
    // Filling a list must not move the selection: the default LineNumber and the stored Easting
    // are both in the dictionary and both stay chosen.
    EXPECT_EQ(editor.m_sort1HeaderWidget->columnName(), "LineNumber");
    EXPECT_EQ(editor.m_sort2HeaderWidget->columnName(), "Easting");
    // On an editable combo box setCurrentText only replaces the text in its edit. The test relies
    // on the applyToItem that follows to store it.
    editor.m_sort1HeaderWidget->m_columns->setCurrentText("PointNumber");
    editor.applyToItem();
    EXPECT_EQ(options->value_get("m_sort1HeaderWidget_column", "?"), "PointNumber");
    EXPECT_EQ(options->value_get("m_sort2HeaderWidget_column", "?"), "Easting");
}

// 2-D FFT: two tabs, the red warning, defaults and read limits; the first
// update writes sliders with six decimals and line edits as shown.
TEST(FilterEditors, FFT2DPanel)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_FFT_2D editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_Filter_FFT_2D");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(modified.count(), 0);
    auto* tabs = panel->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Analysis window, FFT cutoff");
    EXPECT_EQ(tabs->tabText(1), "Noise options");
    EXPECT_EQ(tabs->currentIndex(), 0);
    bool warned = false;
    // Searches the first tab only, so the warning must stand beside the settings it concerns.
    // text() includes the markup, which is how the colour can be checked.
    for (auto* l : tabs->widget(0)->findChildren<QLabel*>())
        warned = warned || (l->text().contains("This option requires moveout!!!") && l->text().contains("red"));
    EXPECT_TRUE(warned);
    EXPECT_EQ(editor.m_leWindowStartTime->text(), "-300");
    EXPECT_EQ(editor.m_leWindowLength->text(), "800");
    EXPECT_DOUBLE_EQ(editor.m_slider_1->value(), 0.2);
    EXPECT_DOUBLE_EQ(editor.m_slider_2->value(), 0.2);
    EXPECT_FALSE(editor.m_chkFreqDespike->isChecked());
    EXPECT_EQ(editor.m_leSpikeLevel->text(), "0.3");
    EXPECT_TRUE(editor.m_chkIgnoreNoisyTraces->isChecked());
    EXPECT_DOUBLE_EQ(editor.m_slider_level->value(), 0.3);
    EXPECT_DOUBLE_EQ(editor.m_slider_window->value(), 200);

    // A user's move: the value, then the slider's own signal.
    editor.m_slider_window->setValue(300);
    // The count is still 1 after both lines, so setValue alone announces nothing; the signal is
    // emitted by hand to complete what a user's move does.
    Q_EMIT editor.m_slider_window->valueChanged(editor.m_slider_window);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_slider_1", "?"), "0.200000");
    EXPECT_EQ(options->value_get("m_slider_window", "?"), "300.000000");
    EXPECT_EQ(options->value_get("m_leWindowStartTime", "?"), "-300");
    EXPECT_EQ(options->value_get("m_chkIgnoreNoisyTraces", "?"), "1");
    // One slider move stores every control of both tabs, also those never touched: two windows,
    // three sliders besides the moved one, two boxes and the spike level would be too many; the
    // nine keys match the nine controls checked above.
    EXPECT_EQ(options->value_keys().size(), 9u);

    // Stored values are corrected quietly: a start time of 250 goes to its upper limit 0, a slider
    // at 1000 to 500, and "abc" to the default 800. Typing is stricter: the last test has a typed
    // start time of 10 refused.
    StreamItem_UI_FFT_2D limited(std::make_shared<StreamSharedData>(),
                                 record({{"m_leWindowStartTime", "250"}, {"m_slider_window", "1000"},
                                         {"m_leWindowLength", "abc"}}));
    limited.editorWidget();
    EXPECT_EQ(limited.m_leWindowStartTime->text(), "0");
    EXPECT_DOUBLE_EQ(limited.m_slider_window->value(), 500);
    EXPECT_EQ(limited.m_leWindowLength->text(), "800");
}

// Trace mixer: counts stored as numbers; stored values shown as the list
// allows (beyond the list: its last entry); nothing stored while building.
TEST(FilterEditors, TraceMixerCountsAndLoops)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_TraceMixer editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_TraceMixer");
    // Before the panel exists there is nothing to read from, so applying must leave the record
    // empty instead of filling in defaults.
    editor.applyToItem();
    EXPECT_TRUE(options->value_keys().empty());
    editor.editorWidget();
    EXPECT_EQ(editor.m_leCorrMinTime->text(), "-300");
    EXPECT_EQ(editor.m_leCorrMaxTime->text(), "300");
    EXPECT_EQ(editor.m_leCorrShift->text(), "40");
    EXPECT_EQ(editor.m_leNoiseWindow->text(), "100");
    EXPECT_EQ(editor.m_cmbCount->currentText(), "3 traces");
    EXPECT_EQ(editor.m_cmbLoops->currentText(), "1 loop");
    EXPECT_EQ(editor.m_leSpikeLevel->text(), "0.3");
    editor.applyToItem();
    // The list shows "3 traces" but the record gets the bare number, which is also what a later
    // panel reads back.
    EXPECT_EQ(options->value_get("m_cmbCount", "?"), "3");
    EXPECT_EQ(options->value_get("m_cmbLoops", "?"), "1");

    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    // findText gives -1 for a missing entry, which would clear the selection, so a renamed entry
    // shows up in the checks below.
    editor.m_cmbCount->setCurrentIndex(editor.m_cmbCount->findText("11 traces"));
    editor.m_cmbLoops->setCurrentIndex(editor.m_cmbLoops->findText("5 loops"));
    // Each list applies and announces on its own; the spy was made after the first apply, so only
    // these two changes count.
    EXPECT_EQ(modified.count(), 2);
    EXPECT_EQ(options->value_get("m_cmbCount", "?"), "11");
    EXPECT_EQ(options->value_get("m_cmbLoops", "?"), "5");

    struct Case { std::string count, loops; QString countShown, loopsShown; };
    // An even 8 goes down to the odd entry 7, a 1 rises to the smallest entry 3 and 25 stops at
    // 19. Loops are held between 1 and 5 in the same way, and the noise window of 1000 shows as
    // 400.
    for (const Case& c : std::vector<Case>{{"8", "0", "7 traces", "1 loop"},
                                           {"1", "3", "3 traces", "3 loops"},
                                           {"25", "9", "19 traces", "5 loops"}}) {
        auto stored = record({{"m_cmbCount", c.count}, {"m_cmbLoops", c.loops}, {"m_leNoiseWindow", "1000"}});
        StreamItem_UI_TraceMixer other(std::make_shared<StreamSharedData>(), stored);
        other.editorWidget();
        EXPECT_EQ(other.m_cmbCount->currentText(), c.countShown) << c.count;
        EXPECT_EQ(other.m_cmbLoops->currentText(), c.loopsShown) << c.loops;
        EXPECT_EQ(other.m_leNoiseWindow->text(), "400");
        // The panel shows 7 traces for a stored 8, yet the record must still say 8: merely opening
        // a panel may not alter a stream.
        EXPECT_EQ(stored->value_get("m_cmbCount", "?"), c.count) << "building stores nothing";
    }
    // Applied unchanged, an odd count comes back as stored, an even one as
    // the entry shown.
    for (const auto& [count, shown, written] :
         std::vector<std::tuple<std::string, QString, std::string>>{{"7", "7 traces", "7"}, {"4", "3 traces", "3"}}) {
        // Here the panel is also applied, and that is when the shown value takes over: a stored 4
        // appears as 3 and becomes 3, while 7 has an entry of its own and comes back unchanged.
        auto stored = record({{"m_cmbCount", count}});
        StreamItem_UI_TraceMixer other(std::make_shared<StreamSharedData>(), stored);
        other.editorWidget();
        EXPECT_EQ(other.m_cmbCount->currentText(), shown) << count;
        other.applyToItem();
        EXPECT_EQ(stored->value_get("m_cmbCount", "?"), written) << count;
    }
}

// The filter panels' numbers are refused on their field outside the range
// the item reads them with; a field the item reads only under a box is
// stored as typed while the box is off.
TEST(FilterEditors, TypedNumbersStoredOrRefused)
{
    const MakeEditor despike = makeEditor<StreamItem_UI_Filter_FrequencyDespike>();
    const MakeEditor noise = makeEditor<StreamItem_UI_WhiteNoise>();
    const MakeEditor fft = makeEditor<StreamItem_UI_FFT_2D>();
    const MakeEditor mixer = makeEditor<StreamItem_UI_TraceMixer>();
    const MakeEditor stack = makeEditor<StreamItem_UI_BruteStack>();
    // Switches on the box under which the despike ratio is read. Without it the same field takes
    // any text: 1.5 is refused with the box on, "abc" is stored with it off.
    const Texts despikeOn = {{"m_chkFreqDespike", "1"}};
    // Rows ending in a record key expect the text to be stored under that key; the others expect a
    // refusal. Several pairs mark the edge of a range: the spike amplitude takes 10.5 but not 11,
    // and the maximum time takes -200 but not -250 while the minimum time stands at its default
    // -300.
    for (const TypedField& c : {
             TypedField{despike, {}, "Spike amplitude", "abc"},
             TypedField{despike, {}, "Spike amplitude", "11"},
             TypedField{despike, {}, "Spike amplitude", "10.5", "m_leSpikeLevel"},
             TypedField{noise, {}, "White noise relative amplitude", "abc"},
             TypedField{noise, {}, "White noise relative amplitude", "-3", "m_leNoiseLevel"},
             TypedField{fft, {}, "Window start time (ms)", "10"},
             TypedField{fft, {}, "Analysis window length (ms)", "abc"},
             TypedField{fft, despikeOn, "Despike ratio", "1.5"},
             TypedField{fft, {}, "Despike ratio", "abc", "m_leSpikeLevel"},
             TypedField{mixer, {}, "Correlation window, min time", "abc"},
             TypedField{mixer, {}, "Noise window (ms)", "500"},
             TypedField{mixer, despikeOn, "Despike ratio", "0"},
             TypedField{mixer, {}, "Max correlation shift", "12.5", "m_leCorrShift"},
             TypedField{stack, {}, "Minimum time (ms)", "abc"},
             TypedField{stack, {}, "Maximum time (ms)", "-250"},
             TypedField{stack, {}, "Maximum time (ms)", "-200", "m_leMaxTime"},
             TypedField{stack, {{"m_chkApplyNoise", "1"}}, "Noise window (ms)", "5"},
             TypedField{stack, {}, "Noise window (ms)", "abc", "m_leNoiseTimeWindow"},
         })
        expectTypedField(c);
}
