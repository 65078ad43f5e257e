#include "qt/Stream/streamitem_ui_sorter.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "tests/qt/Stream/editor_record_testing.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The label texts (as shown, without markup) of column 0 of the panel's
// grid, row by row.
std::vector<std::string> labels(QWidget* panel)
{
    std::vector<std::string> v;
    auto* grid = panel->findChild<QGridLayout*>();
    for (int r = 0; grid && r < grid->rowCount(); ++r) {
        QLayoutItem* item = grid->itemAtPosition(r, 0);
        auto* l = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        v.push_back(l ? QTextDocumentFragment::fromHtml(l->text()).toPlainText().toStdString() : std::string());
    }
    return v;
}

std::shared_ptr<GatherDictionary> headers()
{
    auto d = std::make_shared<GatherDictionary>();
    for (const char* c : {"Offset", "Azimuth"}) d->addEntry("Trace", c, 6);
    for (const char* c : {"LineNumber", "PointNumber"}) d->addEntry("Station", c, 6);
    return d;
}

}  // namespace

// Each sorter and the trace selector over a fresh record, before any gather
// passed: building completes the record, one apply writes the stored names
// back unchanged and the range limits as typed.
TEST(SorterEditors, RecordsAfterBuildingAndApplying)
{
    StreamItem_UI_List registry(std::make_shared<StreamSharedData>());
    struct Case {
        const char* what;
        const char* editor;
        Texts stored;
        Texts built;  // also what the apply writes
        std::vector<std::string> rows;
    };
    const std::vector<std::string> oneRows = {"Table", "Column"};
    const std::vector<Case> cases = {
        {"one header, empty", "StreamItem_UI_Sorter_SingleHeader", {}, {{"Table", ""}, {"Column", ""}}, oneRows},
        {"one header, stored", "StreamItem_UI_Sorter_SingleHeader", {{"Table", "Trace"}, {"Column", "Offset"}},
         {{"Table", "Trace"}, {"Column", "Offset"}}, oneRows},
        {"two headers, empty", "StreamItem_UI_Sorter_TwoHeader", {},
         {{"Table1", ""}, {"Column1", ""}, {"Table2", ""}, {"Column2", ""}},
         {"Table #1", "Column #1", "Table #2", "Column #2"}},
        {"two headers, one stored", "StreamItem_UI_Sorter_TwoHeader", {{"Table2", "Station"}, {"Column2", "X"}},
         {{"Table1", ""}, {"Column1", ""}, {"Table2", "Station"}, {"Column2", "X"}},
         {"Table #1", "Column #1", "Table #2", "Column #2"}},
        {"selector, empty", "StreamItem_UI_TraceSelector_Header", {},
         {{"Table", ""}, {"Column", ""}, {"Minimum", "0"}, {"Maximum", "10000"}},
         {"Table", "Column", "Minimum", "Maximum"}},
        {"selector, limits as typed", "StreamItem_UI_TraceSelector_Header",
         {{"Table", "Trace"}, {"Column", "Offset"}, {"Minimum", "-5e3"}, {"Maximum", "1e20 "}},
         {{"Table", "Trace"}, {"Column", "Offset"}, {"Minimum", "-5e3"}, {"Maximum", "1e20 "}},
         {"Table", "Column", "Minimum", "Maximum"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = record(c.stored);
        auto editor = registry.createByClassName(c.editor, options);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->m_item->m_options, options);
        editor->applyToItem();
        EXPECT_EQ(texts(*options), c.stored) << "no panel: nothing written";
        QSignalSpy modified(editor.get(), &StreamItem_UI::parametersModified);
        QWidget* panel = editor->editorWidget();
        ASSERT_TRUE(panel);
        EXPECT_EQ(editor->editorWidget(), panel);
        EXPECT_EQ(labels(panel), c.rows);
        EXPECT_EQ(texts(*options), c.built);
        editor->applyToItem();
        EXPECT_EQ(texts(*options), c.built);
        EXPECT_EQ(modified.count(), 0);
    }
}

// With a gather's headers: the lists fill and keep the stored names; a list
// text of one character stores the preferred name; a name the gather lacks
// stays shown and stored; Return in a limit applies and announces.
TEST(SorterEditors, HeadersFromTheGather)
{
    auto options = record({{"Table", "Trace"}, {"Column", "Offset"}, {"Maximum", "500"}});
    StreamItem_UI_TraceSelector_Header editor(std::make_shared<StreamSharedData>(), options);
    editor.m_headerDictionary = headers();
    editor.refreshFromGather();  // no panel yet
    editor.editorWidget();
    EXPECT_EQ(editor.m_header->m_tables->count(), 0);
    editor.refreshFromGather();
    EXPECT_EQ(editor.m_header->m_tables->count(), 2);
    EXPECT_EQ(editor.m_header->m_columns->count(), 2);
    EXPECT_EQ(editor.m_header->columnName(), "Offset");

    editor.m_header->m_columns->setEditText("A");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.m_leMinimum->setText("10");
    Q_EMIT editor.m_leMinimum->returnPressed();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(texts(*options),
              (Texts{{"Table", "Trace"}, {"Column", "Offset"}, {"Minimum", "10"}, {"Maximum", "500"}}));

    StreamItem_UI_Sorter_SingleHeader single(std::make_shared<StreamSharedData>(),
                                             record({{"Table", "Trace"}, {"Column", "Pick_Gone"}}));
    single.editorWidget();
    single.m_headerDictionary = headers();
    single.refreshFromGather();
    single.applyToItem();
    EXPECT_EQ(single.m_options->value_get("Column", "?"), "Pick_Gone");
}

// Two headers: a new table in the first selector refills its own column
// list only and announces once, without applying.
TEST(SorterEditors, TwoHeaderTableChange)
{
    auto options = record({{"Table1", "Trace"}, {"Column1", "Offset"}, {"Table2", "Trace"}, {"Column2", "Azimuth"}});
    StreamItem_UI_Sorter_TwoHeader editor(std::make_shared<StreamSharedData>(), options);
    editor.editorWidget();
    editor.m_headerDictionary = headers();
    editor.refreshFromGather();
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    editor.m_header1->m_tables->setCurrentIndex(editor.m_header1->m_tables->findText("Station"));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(editor.m_header1->m_columns->itemText(0), "LineNumber");
    EXPECT_EQ(editor.m_header2->m_columns->currentText(), "Azimuth");
    EXPECT_EQ(options->value_get("Table1", "?"), "Trace") << "announced, not applied";
    editor.applyToItem();
    EXPECT_EQ(options->value_get("Table1", "?"), "Station");
    EXPECT_EQ(options->value_get("Column1", "?"), "LineNumber");
    EXPECT_EQ(options->value_get("Column2", "?"), "Azimuth");
}

// The trace selection's limits refuse a text that is no number on their
// field.
TEST(SorterEditors, LimitsStoredOrRefused)
{
    const MakeEditor selector = makeEditor<StreamItem_UI_TraceSelector_Header>();
    for (const TypedField& c : {
             TypedField{selector, {}, "Minimum", "abc"},
             TypedField{selector, {}, "Maximum", "2e20"},
             TypedField{selector, {}, "Maximum", "250.5", "Maximum"},
         })
        expectTypedField(c);
}
