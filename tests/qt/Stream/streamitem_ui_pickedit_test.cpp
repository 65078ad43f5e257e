#include "qt/Stream/streamitem_ui_pickedit.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

using Record = std::map<std::string, std::string>;

// A merge that names its pick event and offers its own pick columns.
struct EventMerge : StreamMergeAccess {
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::string pickEvent() const override { return "Trough"; }
    std::vector<std::string> pickColumnNames() override { return {"Pick_A", "Pick_B", "Pick_Threshhold"}; }
};

std::shared_ptr<DataStore> record(const Record& stored)
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : stored) options->value_set(k, v);
    return options;
}

template <class Editor>
std::shared_ptr<Editor> built(const Record& stored = {},
                              std::shared_ptr<StreamSharedData> shared = std::make_shared<StreamSharedData>())
{
    auto editor = std::make_shared<Editor>(shared, record(stored));
    editor->editorWidget();
    return editor;
}

Record values(DataStore& o)
{
    Record all;
    for (const std::string& key : o.value_keys()) all[key] = o.value_get(key, "");
    return all;
}

}  // namespace

// Each editor over an empty record: nothing is written before the panel
// exists; building stores every key the panel shows with its default; one
// apply stores what the panel shows (a default pick name the stream does
// not offer becomes the first offered name).
TEST(PickEditEditors, FreshRecords)
{
    using Make = std::function<std::shared_ptr<StreamItem_UI>(std::shared_ptr<StreamSharedData>)>;
    struct Case {
        Make make;
        Record afterBuild;
        Record changedByApply;
    };
    auto maker = [](auto tag) -> Make {
        using Editor = typename decltype(tag)::type;
        return [](std::shared_ptr<StreamSharedData> shared) {
            return std::make_shared<Editor>(shared, std::make_shared<DataStore>());
        };
    };
    const std::vector<Case> cases = {
        {maker(std::common_type<StreamItem_UI_OutlierFix>{}),
         {{"PickEvent", "Peak"},
          {"Pick", "Pick_Threshhold"},
          {"m_leOutlierDT", "15"},
          {"m_leOutlierLoops", "1"},
          {"m_chkKillOutliers", "0"},
          {"m_leOutlierKillDT", "200"}},
         {}},
        {maker(std::common_type<StreamItem_UI_PickerKillOutlier>{}),
         {{"Pick", "Pick_NearestTime"}, {"Shift", "0.000000"}, {"Radius", "50.000000"}},
         {{"Pick", "Pick_User"}}},
        {maker(std::common_type<StreamItem_UI_PickAverage>{}),
         {{"Pick", "Pick_Back3"}, {"m_leMaxStdDev", "20"}},
         {}},
        {maker(std::common_type<StreamItem_UI_PickerQC>{}),
         {{"m_comboName", "Pick_User"},
          {"m_leWindowSTA", "50"},
          {"m_leWindowLTA", "200"},
          {"m_leHeaderName", "STA_LTA"},
          {"m_chkKill", "0"},
          {"m_sliderCutoff", "2.000000"}},
         {}},
        {maker(std::common_type<StreamItem_UI_PickerSetValue>{}),
         {{"Value", "-9999"},
          {"Offset_Method", "0"},
          {"MinOffset", "0"},
          {"MaxOffset", "20000"},
          {"Polygon_ShotMethod", "0"},
          {"Polygon_StationMethod", "0"},
          {"Polygon_CdpMethod", "0"}},
         {}},
        {maker(std::common_type<StreamItem_UI_V0_Plus_KZ>{}),
         {{"Pick", "Pick_Threshhold"}, {"m_le_ztop", "300"}, {"m_le_v0", "1000"}, {"m_le_k", "1"}},
         {}},
    };
    for (const Case& c : cases) {
        auto editor = c.make(std::make_shared<StreamSharedData>());
        const std::string name = editor->className();
        editor->applyToItem();
        editor->refreshFromGather();
        EXPECT_TRUE(editor->m_options->value_keys().empty()) << name;

        editor->editorWidget();
        EXPECT_EQ(values(*editor->m_options), c.afterBuild) << name;
        editor->applyToItem();
        Record applied = c.afterBuild;
        for (const auto& [k, v] : c.changedByApply) applied[k] = v;
        EXPECT_EQ(values(*editor->m_options), applied) << name;
    }
    // The averaging panel's input list starts with nothing selected.
    auto average = built<StreamItem_UI_PickAverage>();
    average->applyToItem();
    EXPECT_TRUE(average->m_options->stringList_get("m_listWidget").empty());

    // The merge's pick event is the outlier repair's default.
    auto shared = std::make_shared<StreamSharedData>();
    shared->setMerge(std::make_shared<EventMerge>());
    auto repair = built<StreamItem_UI_OutlierFix>({}, shared);
    EXPECT_EQ(repair->m_options->value_get("PickEvent", "?"), "Trough");
    EXPECT_EQ(repair->m_comboEvent->currentText(), "Trough");
}

// Stored values show and are written back unchanged by the next apply; line
// edits keep what was typed; sliders show their value within the item's
// limits and store what they show.
TEST(PickEditEditors, StoredValuesWrittenBack)
{
    const Record repairStored = {{"PickEvent", "trough"}, {"Pick", "Pick_Back1"},      {"m_leOutlierDT", "12.5"},
                                 {"m_leOutlierLoops", "3"}, {"m_chkKillOutliers", "1"}, {"m_leOutlierKillDT", "75"}};
    auto repair = built<StreamItem_UI_OutlierFix>(repairStored);
    EXPECT_TRUE(repair->m_chkKillOutliers->isChecked());
    repair->applyToItem();
    Record expected = repairStored;
    expected["PickEvent"] = "Trough";  // matched ignoring case, stored as listed
    EXPECT_EQ(values(*repair->m_options), expected);

    auto kill = built<StreamItem_UI_PickerKillOutlier>({{"Radius", "20000"}, {"Shift", "-5000"}});
    EXPECT_DOUBLE_EQ(kill->m_sliderRadius->value(), 10000);
    EXPECT_DOUBLE_EQ(kill->m_sliderShift->value(), -1000);
    kill->applyToItem();
    EXPECT_EQ(kill->m_options->value_get("Radius", "?"), "10000.000000");
    EXPECT_EQ(kill->m_options->value_get("Shift", "?"), "-1000.000000");

    const Record v0Stored = {{"Pick", "Pick_Time"}, {"m_le_ztop", "-40"}, {"m_le_v0", "1500"}, {"m_le_k", "0.5"}};
    auto v0 = built<StreamItem_UI_V0_Plus_KZ>(v0Stored);
    v0->applyToItem();
    EXPECT_EQ(values(*v0->m_options), v0Stored);

    auto qc = built<StreamItem_UI_PickerQC>({{"m_sliderCutoff", "7.5"}, {"m_chkKill", "1"}, {"m_comboName", "Pick_NN"}});
    qc->applyToItem();
    EXPECT_EQ(qc->m_options->value_get("m_sliderCutoff", "?"), "7.500000");
    EXPECT_EQ(qc->m_options->value_get("m_chkKill", "?"), "1");
    EXPECT_EQ(qc->m_options->value_get("m_comboName", "?"), "Pick_NN");
}

// Set value shows the stored value, offset range and polygon actions and
// writes them back; choice indices outside 0..2 are limited, offsets show
// as the trace selection reads them (0..100000, 0 for no number).
TEST(PickEditEditors, SetValueShowsStoredChoices)
{
    struct Case {
        Record stored;
        Record applied;
        bool offsetEditsEnabled;
    };
    const std::vector<Case> cases = {
        {{{"Value", "12"}, {"Offset_Method", "1"}, {"MinOffset", "100"}, {"MaxOffset", "900"},
          {"Polygon_ShotMethod", "2"}, {"Polygon_StationMethod", "1"}, {"Polygon_CdpMethod", "0"}},
         {{"Value", "12"}, {"Offset_Method", "1"}, {"MinOffset", "100"}, {"MaxOffset", "900"},
          {"Polygon_ShotMethod", "2"}, {"Polygon_StationMethod", "1"}, {"Polygon_CdpMethod", "0"}},
         true},
        {{{"Value", "99999"}, {"Offset_Method", "7"}, {"MinOffset", "-50"}, {"MaxOffset", "250000"},
          {"Polygon_ShotMethod", "-4"}, {"Polygon_StationMethod", "9"}, {"Polygon_CdpMethod", "junk"}},
         {{"Value", "99999"}, {"Offset_Method", "2"}, {"MinOffset", "0"}, {"MaxOffset", "100000"},
          {"Polygon_ShotMethod", "0"}, {"Polygon_StationMethod", "2"}, {"Polygon_CdpMethod", "0"}},
         true},
        {{{"Offset_Method", "0"}, {"MinOffset", "abc"}, {"MaxOffset", "12.5m"}},
         {{"Value", "-9999"}, {"Offset_Method", "0"}, {"MinOffset", "0"}, {"MaxOffset", "12.5"},
          {"Polygon_ShotMethod", "0"}, {"Polygon_StationMethod", "0"}, {"Polygon_CdpMethod", "0"}},
         false},
    };
    for (const Case& c : cases) {
        auto editor = built<StreamItem_UI_PickerSetValue>(c.stored);
        EXPECT_EQ(editor->m_offsets->m_leMinOffset->isEnabled(), c.offsetEditsEnabled);
        QSignalSpy announced(editor.get(), &StreamItem_UI::parametersModified);
        editor->applyToItem();
        EXPECT_EQ(values(*editor->m_options), c.applied) << c.stored.begin()->second;
        EXPECT_EQ(announced.count(), 0);
    }
    // A later change of a row announces it (the stream editor then applies).
    auto editor = built<StreamItem_UI_PickerSetValue>();
    QSignalSpy announced(editor.get(), &StreamItem_UI::parametersModified);
    editor->m_polygons->m_comboCdp->setCurrentIndex(1);
    editor->m_offsets->m_comboMethod->setCurrentIndex(2);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(editor->m_options->value_get("Polygon_CdpMethod", "?"), "0");
}

// Pick averaging selects the stored input versions at build and keeps the
// selection through a refill; applying writes them back in their stored
// order; only "Apply options" applies.
TEST(PickEditEditors, PickAveragingSelection)
{
    auto options = record({{"Pick", "Pick_Back2"}, {"m_leMaxStdDev", "9"}});
    options->stringList_set("m_listWidget", {"Pick_Back1", "Pick_User"});
    auto editor = std::make_shared<StreamItem_UI_PickAverage>(std::make_shared<StreamSharedData>(), options);
    editor->editorWidget();
    ASSERT_EQ(editor->m_listWidget->count(), 7);
    std::vector<std::string> shown;
    for (int i = 0; i < editor->m_listWidget->count(); ++i)
        if (editor->m_listWidget->item(i)->isSelected()) shown.push_back(editor->m_listWidget->item(i)->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Pick_User", "Pick_Back1"}));

    editor->refreshFromGather();
    editor->applyToItem();
    EXPECT_EQ(options->stringList_get("m_listWidget"), (std::vector<std::string>{"Pick_Back1", "Pick_User"}));
    EXPECT_EQ(options->value_get("Pick", "?"), "Pick_Back2");
    EXPECT_EQ(options->value_get("m_leMaxStdDev", "?"), "9");

    // Changes reach the record only through the button.
    editor->m_comboPick->setCurrentIndex(0);
    editor->m_listWidget->item(0)->setSelected(false);
    editor->m_listWidget->item(6)->setSelected(true);
    EXPECT_EQ(options->value_get("Pick", "?"), "Pick_Back2");
    QPushButton* apply = editor->m_editor->findChild<QPushButton*>();
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->text(), "Apply options");
    QSignalSpy announced(editor.get(), &StreamItem_UI::parametersModified);
    apply->click();
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(options->value_get("Pick", "?"), "Pick_User");
    EXPECT_EQ(options->stringList_get("m_listWidget"), (std::vector<std::string>{"Pick_Back1", "Pick_Time"}));

    for (int i = 0; i < editor->m_listWidget->count(); ++i) editor->m_listWidget->item(i)->setSelected(false);
    apply->click();
    EXPECT_TRUE(options->stringList_get("m_listWidget").empty());
}

// A stored input version that the stream's pick names do not offer (here
// the merge has no "Pick_Gone" column) stays listed and selected, and the
// stream file keeps it through building, a run's refill and the applies that
// save the stream.
TEST(PickEditEditors, PickAveragingKeepsAVersionTheStreamDoesNotOffer)
{
    QTemporaryDir dir;
    const RootPath path = VelmoraAppData::root_path_of(dir.filePath("Averaging.stream").toStdString());
    const std::vector<std::string> stored = {"Pick_Gone", "Pick_A"};
    {
        StreamEditorWidget writer;
        writer.openPath(path);
        auto options = record({{"Pick", "Pick_B"}, {"m_leMaxStdDev", "9"}});
        options->stringList_set("m_listWidget", stored);
        writer.m_sequence->append(std::make_shared<StreamItem_UI_PickAverage>(writer.m_sharedData, options));
        writer.save();
    }
    StreamEditorWidget editor;
    editor.m_sharedData->setMerge(std::make_shared<EventMerge>());
    editor.openPath(path);
    ASSERT_EQ(editor.m_sequence->count(), 1);
    editor.handleChanged();  // builds the panel, applies and saves
    auto* average = dynamic_cast<StreamItem_UI_PickAverage*>(editor.m_sequence->m_items[0].get());
    ASSERT_NE(average, nullptr);
    ASSERT_EQ(average->m_listWidget->count(), 4);
    EXPECT_EQ(average->m_listWidget->item(3)->text(), "Pick_Gone");
    EXPECT_TRUE(average->m_listWidget->item(3)->isSelected());
    average->refreshFromGather();
    editor.applyEdits();

    StreamEditorWidget reopened;
    reopened.openPath(path);
    ASSERT_EQ(reopened.m_sequence->count(), 1);
    EXPECT_EQ(reopened.m_sequence->m_items[0]->m_options->stringList_get("m_listWidget"), stored);

    // Deselected by the user, it goes at the next apply and the next refill.
    average->m_listWidget->item(3)->setSelected(false);
    average->applyToItem();
    EXPECT_EQ(average->m_options->stringList_get("m_listWidget"), std::vector<std::string>{"Pick_A"});
    average->refreshFromGather();
    EXPECT_EQ(average->m_listWidget->count(), 3);
}

// Pick lists refill from the stream's pick names after a run (the V0 + kZ
// list only when built); the STA/LTA version list applies at once, its
// edits only announce.
TEST(PickEditEditors, PickListsAndSlots)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto qc = built<StreamItem_UI_PickerQC>({}, shared);
    auto v0 = built<StreamItem_UI_V0_Plus_KZ>({{"Pick", "Pick_B"}}, shared);
    EXPECT_EQ(v0->m_comboPick->currentText(), "Pick_User");
    shared->setMerge(std::make_shared<EventMerge>());
    qc->refreshFromGather();
    v0->refreshFromGather();
    EXPECT_EQ(qc->m_comboName->count(), 3);
    EXPECT_EQ(v0->m_comboPick->count(), 7);

    QSignalSpy announced(qc.get(), &StreamItem_UI::parametersModified);
    qc->m_leWindowSTA->setText("80");
    Q_EMIT qc->m_leWindowSTA->returnPressed();
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(qc->m_options->value_get("m_leWindowSTA", "?"), "50");
    qc->m_comboName->setCurrentIndex(1);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(qc->m_options->value_get("m_comboName", "?"), "Pick_B");
    EXPECT_EQ(qc->m_options->value_get("m_leWindowSTA", "?"), "80");

    auto kill = built<StreamItem_UI_PickerKillOutlier>({}, shared);
    QSignalSpy killAnnounced(kill.get(), &StreamItem_UI::parametersModified);
    kill->m_sliderRadius->m_value->setText("120");
    Q_EMIT kill->m_sliderRadius->m_value->returnPressed();
    EXPECT_EQ(killAnnounced.count(), 1);
    EXPECT_EQ(kill->m_options->value_get("Radius", "?"), "50.000000");
}

// The pick edit panels' numbers are refused on their field outside the
// range the item reads them with.
TEST(PickEditEditors, TypedNumbersStoredOrRefused)
{
    using Tarnwick::Test::MakeEditor;
    using Tarnwick::Test::makeEditor;
    using Tarnwick::Test::TypedField;
    const MakeEditor repair = makeEditor<StreamItem_UI_OutlierFix>();
    const MakeEditor average = makeEditor<StreamItem_UI_PickAverage>();
    const MakeEditor qc = makeEditor<StreamItem_UI_PickerQC>();
    const MakeEditor setValue = makeEditor<StreamItem_UI_PickerSetValue>();
    const MakeEditor v0 = makeEditor<StreamItem_UI_V0_Plus_KZ>();
    for (const TypedField& c : {
             TypedField{repair, {}, "Pick time change(ms)", "abc"},
             TypedField{repair, {}, "Loop count", "11"},
             TypedField{repair, {{"m_chkKillOutliers", "1"}}, "Outlier kill radius(ms)", "abc"},
             TypedField{repair, {}, "Outlier kill radius(ms)", "abc", "m_leOutlierKillDT"},
             TypedField{average, {}, "Max standard deviation (ms)", "2"},
             TypedField{average, {}, "Max standard deviation (ms)", "30", "m_leMaxStdDev"},
             TypedField{qc, {}, "Short window (ms)", "abc"},
             TypedField{qc, {}, "Long window (ms)", "55"},
             TypedField{qc, {}, "Long window (ms)", "60", "m_leWindowLTA"},
             TypedField{setValue, {}, "Value", "abc"},
             TypedField{setValue, {}, "Value", "100000"},
             TypedField{setValue, {}, "Value", "12.5", "Value"},
             TypedField{v0, {}, "V0", "abc"},
             TypedField{v0, {}, "k", "20", nullptr, "k "},
             TypedField{v0, {}, "Elevation at which V is V0", "-250", "m_le_ztop"},
         })
        Tarnwick::Test::expectTypedField(c);
}
