#include "qt/Stream/streamitem_ui_timeshift.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "tests/qt/Shared/combo_testing.h"
#include "tests/qt/Stream/editor_record_testing.h"
#include "tests/qt/Stream/timeshift_merge_testing.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

int64_t linesWith(const std::string& text)
{
    const auto lines = ErrorReporter::instance().recordedLines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

// Every time-shift editor over a fresh record: what building the panel leaves
// in the record, and what one apply writes (stored choices come back as they
// were, unless the selector cannot show them).
TEST(TimeShiftEditors, RecordsAfterBuildingAndApplying)
{
    TimeShiftMerge f;
    StreamItem_UI_List registry(f.shared);
    const Texts elevationDefaults = {{"m_le_datum", "3000"}, {"m_le_velocity", "10000"},
                                     {"m_chk_zero_mean", "1"}, {"m_chk_shot", "1"}, {"m_chk_station", "1"}};
    const Texts selectorDefaults = {{"Type", "0"}, {"Model", ""}, {"Column", ""}, {"useShot", "1"},
                                    {"useStation", "1"}};
    struct Case {
        const char* what;
        const char* editor;
        Texts stored;
        Texts built;
        Texts applied;
    };
    auto with = [](Texts base, const Texts& changes) {
        for (const auto& [k, v] : changes) base[k] = v;
        return base;
    };
    const std::vector<Case> cases = {
        {"elevation, empty", "StreamItem_UI_ElevationStatics", {}, elevationDefaults, elevationDefaults},
        {"elevation, typed texts kept", "StreamItem_UI_ElevationStatics",
         {{"m_le_datum", " 12 "}, {"m_chk_shot", "0"}},
         with(elevationDefaults, {{"m_le_datum", " 12 "}, {"m_chk_shot", "0"}}),
         with(elevationDefaults, {{"m_le_datum", " 12 "}, {"m_chk_shot", "0"}})},
        {"pick shift, empty", "StreamItem_UI_PickShift", {}, {{"Table", ""}, {"Column", ""}},
         {{"Table", ""}, {"Column", ""}}},
        {"pick shift, no gather yet", "StreamItem_UI_PickShift", {{"Table", "Trace"}, {"Column", "Pick_User"}},
         {{"Table", "Trace"}, {"Column", "Pick_User"}}, {{"Table", "Trace"}, {"Column", "Pick_User"}}},
        // The first offered column (sorted: 'T' before '_') is what an empty record gets.
        {"statics, empty", "StreamItem_UI_ApplyStatics", {}, selectorDefaults,
         with(selectorDefaults, {{"Column", "StaticsTotal"}})},
        {"statics, shot table only", "StreamItem_UI_ApplyStatics",
         {{"useShot", "1"}, {"useStation", "0"}, {"Column", "Statics_Shot"}},
         with(selectorDefaults, {{"useStation", "0"}, {"Column", "Statics_Shot"}}),
         with(selectorDefaults, {{"useStation", "0"}, {"Column", "Statics_Shot"}})},
        {"statics, neither table comes back as both", "StreamItem_UI_ApplyStatics",
         {{"useShot", "0"}, {"useStation", "0"}, {"Column", "StaticsTotal"}},
         with(selectorDefaults, {{"useShot", "0"}, {"useStation", "0"}, {"Column", "StaticsTotal"}}),
         with(selectorDefaults, {{"Column", "StaticsTotal"}})},
        {"statics, delay-time model named in other case", "StreamItem_UI_ApplyStatics",
         {{"Type", "1"}, {"Model", "DT"}, {"Column", "statics_ka"}},
         with(selectorDefaults, {{"Type", "1"}, {"Model", "DT"}, {"Column", "statics_ka"}}),
         with(selectorDefaults, {{"Type", "1"}, {"Model", "dt"}, {"Column", "Statics_KA"}})},
        {"geometry, VNS model and scalars", "StreamItem_UI_ApplyGeometry",
         {{"Type", "2"}, {"Model", "vns_a"}, {"Column", "Statics_VNS"}, {"m_le_scalar_shot", "-1"}},
         with(selectorDefaults, {{"Type", "2"}, {"Model", "vns_a"}, {"Column", "Statics_VNS"},
                                 {"m_le_scalar_shot", "-1"}, {"m_le_scalar_station", "1"}}),
         with(selectorDefaults, {{"Type", "2"}, {"Model", "VNS_A"}, {"Column", "Statics_VNS"},
                                 {"m_le_scalar_shot", "-1"}, {"m_le_scalar_station", "1"}})},
        // A stored column or model the selector no longer lists stays stored,
        // never replaced by a listed one.
        {"statics, stored column gone", "StreamItem_UI_ApplyStatics", {{"Column", "Statics_Gone"}},
         with(selectorDefaults, {{"Column", "Statics_Gone"}}), with(selectorDefaults, {{"Column", "Statics_Gone"}})},
        {"geometry, stored model gone", "StreamItem_UI_ApplyGeometry",
         {{"Type", "1"}, {"Model", "Gone"}, {"Column", "Statics_KA"}},
         with(selectorDefaults, {{"Type", "1"}, {"Model", "Gone"}, {"Column", "Statics_KA"},
                                 {"m_le_scalar_shot", "1"}, {"m_le_scalar_station", "1"}}),
         with(selectorDefaults, {{"Type", "1"}, {"Model", "Gone"}, {"Column", "Statics_KA"},
                                 {"m_le_scalar_shot", "1"}, {"m_le_scalar_station", "1"}})},
        // A type the list lacks shows the project database; the record keeps it until applied.
        {"geometry, unknown type", "StreamItem_UI_ApplyGeometry", {{"Type", "7"}, {"Column", "statics_x"}},
         with(selectorDefaults, {{"Type", "7"}, {"Column", "statics_x"}, {"m_le_scalar_shot", "1"},
                                 {"m_le_scalar_station", "1"}}),
         with(selectorDefaults, {{"Column", "statics_x"}, {"m_le_scalar_shot", "1"},
                                 {"m_le_scalar_station", "1"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = record(c.stored);
        auto editor = registry.createByClassName(c.editor, options);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->m_item->m_options, options);
        QSignalSpy modified(editor.get(), &StreamItem_UI::parametersModified);
        ASSERT_TRUE(editor->editorWidget());
        EXPECT_EQ(editor->editorWidget(), editor->m_editor);
        EXPECT_EQ(modified.count(), 0) << "presetting applies nothing";
        EXPECT_EQ(texts(*options), c.built);
        editor->applyToItem();
        EXPECT_EQ(texts(*options), c.applied);
    }
}

// The statics selector offers only names beginning with "Statics" (case
// counts) and shows the stored tables choice; a change applies at once.
TEST(TimeShiftEditors, StaticsSelectorOffersStaticsColumns)
{
    TimeShiftMerge f;
    auto options = record({{"useShot", "1"}, {"useStation", "0"}});
    StreamItem_UI_ApplyStatics editor(f.shared, options);
    editor.editorWidget();
    Database_ColumnWidget* s = editor.m_columnSelector;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title(), "Select column from model database");
    EXPECT_EQ(s->m_cmbTables->currentText(), "Only the Shot table");
    // One table's names come in its stored order.
    EXPECT_EQ(items(s->m_listColumn).join(","), "Statics_Shot,StaticsTotal");
    s->m_cmbTables->setCurrentIndex(0);
    EXPECT_EQ(items(s->m_listColumn).join(","), "StaticsTotal,Statics_Shot");
    EXPECT_FALSE(s->m_listModel->isEnabled());

    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    s->m_cmbModelType->setCurrentIndex(1);
    EXPECT_GE(modified.count(), 1);
    EXPECT_EQ(options->value_get("Model", "?"), "dt");
    EXPECT_EQ(options->value_get("Type", "?"), "1");
    EXPECT_TRUE(items(s->m_listColumn).contains("Statics_KA"));
}

// Without a merge the two column editors show no panel, say so once per
// editor however often they are asked, and leave the record alone; once
// the shared data has a merge the panel is built.
TEST(TimeShiftEditors, NoMergeNoPanelReportedOncePerEditor)
{
    TimeShiftMerge f;
    auto shared = std::make_shared<StreamSharedData>();
    ErrorReporter::instance().resetCount();
    const int64_t before = linesWith("shared data???");
    for (const char* name : {"StreamItem_UI_ApplyGeometry", "StreamItem_UI_ApplyStatics"}) {
        SCOPED_TRACE(name);
        StreamItem_UI_List registry(shared);
        auto options = record({{"Column", "Statics_A"}});
        auto editor = registry.createByClassName(name, options);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(editor->editorWidget(), nullptr);
        editor->applyToItem();
        EXPECT_EQ(texts(*options), (Texts{{"Column", "Statics_A"}}));
        auto second = editor->create(record({}));
        second->editorWidget();
        second->editorWidget();
        shared->setMerge(f.shared->m_merge);
        EXPECT_TRUE(editor->editorWidget());
        EXPECT_EQ(options->value_get("Column", "?"), "Statics_A");
        shared->setMerge(nullptr);
    }
    EXPECT_EQ(linesWith("shared data???") - before, 4);
    const auto lines = ErrorReporter::instance().recordedLines();
    EXPECT_NE(lines.back().find("qt/Stream/streamitem_ui_timeshift"), std::string::npos) << lines.back();
    ErrorReporter::instance().resetCount();
}

// Pick shift: the red warning; headers from the gather fill the lists while
// the stored names stay chosen; a one-character column never replaces them;
// a header change announces without applying.
TEST(TimeShiftEditors, PickShiftHeaders)
{
    auto options = record({{"Table", "Trace"}, {"Column", "Pick_User"}});
    StreamItem_UI_PickShift editor(std::make_shared<StreamSharedData>(), options);
    editor.m_headerDictionary = std::make_shared<GatherDictionary>();
    editor.m_headerDictionary->addEntry("Trace", "Pick_User", 6);
    editor.m_headerDictionary->addEntry("Trace", "Pick_Back1", 6);
    editor.m_headerDictionary->addEntry("Shot", "Elevation", 6);
    editor.refreshFromGather();  // no panel: nothing
    QWidget* panel = editor.editorWidget();
    bool warned = false;
    for (auto* l : panel->findChildren<ColorLabel*>())
        warned = warned || (l->text().contains("This will clear all prior time shifts") && l->text().contains("red"));
    EXPECT_TRUE(warned);
    EXPECT_EQ(editor.m_pickHeader->m_columnLabelText, "Pick column");
    editor.refreshFromGather();
    EXPECT_EQ(editor.m_pickHeader->m_tables->count(), 2);
    EXPECT_EQ(editor.m_pickHeader->columnName(), "Pick_User");

    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.m_pickHeader->m_columns->setCurrentIndex(editor.m_pickHeader->m_columns->findText("Pick_Back1"));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("Column", "?"), "Pick_User") << "announced, not applied";
    editor.m_pickHeader->m_columns->setEditText("P");
    editor.applyToItem();
    EXPECT_EQ(options->value_get("Column", "?"), "Pick_User");
    EXPECT_EQ(options->value_get("Table", "?"), "Trace");
}

// Elevation statics: a box click and Return in a line edit apply at once.
TEST(TimeShiftEditors, ElevationStaticsAppliesOnEdit)
{
    auto options = record({});
    StreamItem_UI_ElevationStatics editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.m_chk_zero_mean->click();
    editor.m_le_velocity->setText("2000.5");
    Q_EMIT editor.m_le_velocity->returnPressed();
    EXPECT_EQ(modified.count(), 2);
    EXPECT_EQ(options->value_get("m_chk_zero_mean", "?"), "0");
    EXPECT_EQ(options->value_get("m_le_velocity", "?"), "2000.5");
}

// Elevation statics refuse a datum or velocity outside the range the item
// reads it with, on its field; the geometry scalars (any number) refuse a
// text that is no number.
TEST(TimeShiftEditors, TypedNumbersStoredOrRefused)
{
    TimeShiftMerge f;
    const MakeEditor elevation = makeEditor<StreamItem_UI_ElevationStatics>();
    const MakeEditor geometry = [&f](std::shared_ptr<DataStore> o) {
        return std::make_shared<StreamItem_UI_ApplyGeometry>(f.shared, std::move(o));
    };
    for (const TypedField& c : {
             TypedField{elevation, {}, "Datum", "abc"},
             TypedField{elevation, {}, "Replacement velocity", "50"},
             TypedField{elevation, {}, "Replacement velocity", "2500", "m_le_velocity"},
             TypedField{geometry, {}, "Shot scalar", "abc"},
             TypedField{geometry, {}, "Station scalar", "-0.5", "m_le_scalar_station"},
         })
        expectTypedField(c);
}
