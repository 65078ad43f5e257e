/*
 * Drives the synthetic stream editors through the cycle of a stored record, a built panel, an edit
 * and an apply, and checks the record after it. The record is shared with the editor, so the tests
 * read results straight from the options they passed in. The panel has to be built by
 * editorWidget() before the edit fields can be read or typed into, and the typed text reaches the
 * record through applyToItem(). A merge in the shared data decides whether the NMO panel gets a
 * column selector.
 */
#include "qt/Stream/streamitem_ui_synthetic.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Stream/editor_record_testing.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Copies the record into a sorted map, so that one comparison catches added, lost and changed keys
// alike.
std::map<std::string, std::string> contents(DataStore& d)
{
    std::map<std::string, std::string> m;
    for (const auto& k : d.value_keys()) m[k] = d.value_get(k, "?");
    return m;
}

// Overloads the helper of the same name that takes a record; the argument type picks between them.
std::vector<QString> texts(const std::vector<QLineEdit*>& edits)
{
    std::vector<QString> v;
    for (auto* e : edits) v.push_back(e->text());
    return v;
}

// Matches part of a label's text, so "Event #1" would also be found in "Event #10". With at most
// eight events the numbers stay one digit long and cannot be confused.
bool hasLabel(QWidget* panel, const QString& text)
{
    for (auto* l : panel->findChildren<QLabel*>())
        if (l->text().contains(text)) return true;
    return false;
}

}  // namespace

// The layered model: read limits on display, typed text stored verbatim on
// update; Return only announces the edit.
TEST(SyntheticEditors, LayeredModelLimitsAndUpdate)
{
    // One value above its range, one that is no number and one below its range: they show as
    // 10000, 400 and -10000.
    auto options = record({{"m_leV0", "50000"}, {"m_leNS", "many"}, {"m_leZ1", "-20000"}});
    Stream_UI_Synthetic editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_Synthetic");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.editorWidget();
    EXPECT_EQ(editor.m_leV0->text(), "10000");
    EXPECT_EQ(editor.m_leNS->text(), "400");
    EXPECT_EQ(editor.m_leZ1->text(), "-10000");
    // Neither key is in the record, so these two fields show their defaults.
    EXPECT_EQ(editor.m_leV3->text(), "11000");
    EXPECT_EQ(editor.m_leDigi->text(), "4");
    // Limiting happens on display only. The record keeps 50000 until the apply below replaces it
    // with the shown 10000.
    EXPECT_EQ(options->value_get("m_leV0", "?"), "50000");

    // The leading blank tells text stored as typed from a number that was parsed and formatted
    // again.
    editor.m_leFreq->setText(" 40");
    editor.m_leFreq->returnPressed();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_NE(options->value_get("m_leFreq", "?"), " 40");  // the stream editor applies
    editor.applyToItem();
    EXPECT_EQ(options->value_get("m_leFreq", "?"), " 40");
    EXPECT_EQ(options->value_get("m_leV0", "?"), "10000");
    // The record began with three keys; one apply writes the fields that were never touched as
    // well.
    EXPECT_EQ(options->value_keys().size(), 13u);
}

// NMO events: five by default (labels from 1, keys from 0), the count read
// within 3..8 and stored back; without a merge no selector and the column
// keys stay as they were.
TEST(SyntheticEditors, NmoEventsWithoutMerge)
{
    auto options = std::make_shared<DataStore>();
    Stream_UI_Synthetic_NMO editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_Synthetic_NMO");
    QWidget* panel = editor.editorWidget();
    // Default velocities rise by 1000 and times by 300 per event: the fifth event has 7000 + 4 *
    // 1000 = 11000 and 1000 + 4 * 300 = 2200.
    EXPECT_EQ(texts(editor.m_list_le_v), (std::vector<QString>{"7000", "8000", "9000", "10000", "11000"}));
    EXPECT_EQ(texts(editor.m_list_le_t), (std::vector<QString>{"1000", "1300", "1600", "1900", "2200"}));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(hasLabel(panel, QString("Event #%1").arg(i))) << i;
    EXPECT_FALSE(hasLabel(panel, "Event #6"));
    EXPECT_FALSE(hasLabel(panel, "Event #0"));
    EXPECT_EQ(editor.m_columnSelector, nullptr);
    EXPECT_TRUE(hasLabel(panel, "No merge: column selection unavailable"));
    editor.applyToItem();
    EXPECT_EQ(options->value_get("count", "?"), "5");
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(options->value_exists("m_list_le_t_" + std::to_string(i)));
        EXPECT_TRUE(options->value_exists("m_list_le_v_" + std::to_string(i)));
    }
    EXPECT_FALSE(options->value_exists("m_list_le_v_5"));

    // A count of 12 is cut to 8, so the events use keys 0 to 7. Key 9 lies beyond them and must
    // survive the apply, as must the column choice that has no selector here.
    auto stored = record({{"count", "12"}, {"Model", "DT1"}, {"Column", "Statics"}, {"Type", "1"},
                          {"useShot", "0"}, {"useStation", "1"}, {"m_list_le_v_9", "kept"}});
    // Taken before the apply, which changes this same record in place.
    const auto before = contents(*stored);
    Stream_UI_Synthetic_NMO many(std::make_shared<StreamSharedData>(), stored);
    many.editorWidget();
    EXPECT_EQ(many.m_list_le_v.size(), 8u);
    many.applyToItem();
    EXPECT_EQ(stored->value_get("count", "?"), "8");
    for (const char* key : {"Model", "Column", "Type", "useShot", "useStation", "m_list_le_v_9"})
        EXPECT_EQ(stored->value_get(key, "?"), before.at(key)) << key;
}

// With a merge: the selector offers only "Statics" columns of the chosen
// model and writes the choice back; both table flags false come back true
// when the selector kept its first entry.
TEST(SyntheticEditors, NmoColumnSelectorWithMerge)
{
    auto merge = Tarnwick::Test::squareMerge("SyntheticMerge", false);
    Tarnwick::Test::writeDelayTimeModel(*merge, "DT1", "StaticsFinal", [](int64_t id) { return id * 1.0; });
    Tarnwick::Test::writeDelayTimeModel(*merge, "DT0", "StaticsOther", [](int64_t id) { return id * 2.0; });
    auto shared = std::make_shared<StreamSharedData>();
    // The merge has to be in the shared data before the panel is built, or there would be no
    // selector to test.
    shared->setMerge(merge);
    // Model and column are stored in lower case: the selector still finds them, and the apply
    // writes back the listed spelling, "dt1" becoming "DT1".
    auto options = record({{"Type", "1"}, {"Model", "dt1"}, {"Column", "staticsfinal"}, {"useShot", "0"},
                           {"useStation", "0"}});
    Stream_UI_Synthetic_NMO editor(shared, options);
    editor.editorWidget();
    ASSERT_NE(editor.m_columnSelector, nullptr);
    EXPECT_EQ(editor.m_columnSelector->title(), "Select column from model database");
    EXPECT_EQ(editor.m_columnSelector->m_listModel->currentText(), "DT1");
    QStringList offered;
    for (int i = 0; i < editor.m_columnSelector->m_listColumn->count(); ++i)
        offered << editor.m_columnSelector->m_listColumn->itemText(i);
    // Comparing the whole list also shows that StaticsOther, which belongs to DT0, is not offered.
    EXPECT_EQ(offered, QStringList{"StaticsFinal"});
    editor.applyToItem();
    EXPECT_EQ(options->value_get("Model", "?"), "DT1");
    EXPECT_EQ(options->value_get("Column", "?"), "StaticsFinal");
    EXPECT_EQ(options->value_get("Type", "?"), "1");
    EXPECT_EQ(options->value_get("useShot", "?"), "1");
    EXPECT_EQ(options->value_get("useStation", "?"), "1");
}

// Training data: no options; an update leaves the record as it was.
TEST(SyntheticEditors, TrainingDataLeavesOptions)
{
    auto options = record({{"anything", "1"}});
    Stream_UI_Synthetic_TrainingData editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_SyntheticTrainingData");
    ASSERT_NE(editor.editorWidget(), nullptr);
    editor.applyToItem();
    EXPECT_EQ(contents(*options), (std::map<std::string, std::string>{{"anything", "1"}}));
}

// The synthetic panels' numbers are refused on their field outside the
// range the item reads them with; the stretch mute, which the item does
// not read, is stored as typed.
TEST(SyntheticEditors, TypedNumbersStoredOrRefused)
{
    const MakeEditor layered = makeEditor<Stream_UI_Synthetic>();
    const MakeEditor nmo = makeEditor<Stream_UI_Synthetic_NMO>();
    // Entries with a fifth value name the record key that takes the text; those without one expect
    // a refusal. For samples per trace, 400.5 is refused and 2000 is stored.
    for (const TypedField& c : {
             TypedField{layered, {}, "Weathering velocity", "abc"},
             TypedField{layered, {}, "Refractor #3 elevation", "25000"},
             TypedField{layered, {}, "Samples per trace", "400.5"},
             TypedField{layered, {}, "Samples per trace", "2000", "m_leNS"},
             TypedField{nmo, {}, "Noise (percent)", "101"},
             TypedField{nmo, {}, "Sample interval", "abc"},
             TypedField{nmo, {}, "Stretch mute (percent)", "abc", "m_le_stretch"},
             TypedField{nmo, {}, "Dominant frequency", "75", "m_leFreq"},
         })
        expectTypedField(c);
}

// An NMO event refuses a text that is no number on its field.
TEST(SyntheticEditors, NmoEventRefusedOnItsField)
{
    auto options = std::make_shared<DataStore>();
    Stream_UI_Synthetic_NMO editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    // Fills the record with the defaults first, so the comparison after the refusal covers a
    // complete set of keys.
    editor.applyToItem();
    const Texts before = texts(*options);
    // Must be in place before the failing apply, since it collects the message that the test reads
    // back.
    ScriptedAskScope ask;
    // Index 2 is the third event: its label counts from 1, giving "Event #3", while its key counts
    // from 0, giving m_list_le_t_2.
    editor.m_list_le_t[2]->setText("late");
    editor.applyToItem();
    ASSERT_EQ(ask.ask->said.size(), 1u);
    EXPECT_EQ(ask.ask->said[0].title, "Event #3 time");
    EXPECT_EQ(texts(*options), before);
    // A refusal does not block the editor: once the text is a number, the next apply stores it.
    editor.m_list_le_t[2]->setText("2500");
    editor.applyToItem();
    EXPECT_EQ(options->value_get("m_list_le_t_2", "?"), "2500");
}
