/*
 * Checks that the SEG-Y export editor carries its two file paths between record, panel and file
 * dialogs without altering them. The first test creates the editor through the registry and
 * follows the record before building, after building and after applying. The second clicks the
 * file buttons while scripted answers stand in for the user, then inspects the record, the signal
 * count and the logged dialog calls.
 */
#include "qt/Stream/streamitem_ui_segyexport.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stream/editor_record_testing.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Over fresh records: nothing written before the panel exists; building
// fills and completes the record; applying stores the paths exactly as they
// are, checked for nothing (a missing file, blanks, an empty path).
TEST(SegyExportEditor, RecordsAfterBuildingAndApplying)
{
    // Creating editors by display name also covers the registry's mapping from that name to the
    // editor class.
    StreamItem_UI_List registry(std::make_shared<StreamSharedData>());
    struct Case {
        const char* what;
        Texts stored;
        Texts built;
    };
    // The stored paths include a trailing blank, a non-ASCII letter and a relative path, so
    // trimming or normalising would show. The last case proves that building adds just the missing
    // key and leaves the stored one alone.
    const std::vector<Case> cases = {
        {"empty", {}, {{"m_fs_dict", ""}, {"m_fs_segy", ""}}},
        {"stored as is", {{"m_fs_dict", "/no/such dict.txt "}, {"m_fs_segy", "out/ø.sgy"}},
         {{"m_fs_dict", "/no/such dict.txt "}, {"m_fs_segy", "out/ø.sgy"}}},
        {"one stored", {{"m_fs_segy", "/tmp/x.sgy"}}, {{"m_fs_dict", ""}, {"m_fs_segy", "/tmp/x.sgy"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = record(c.stored);
        auto editor = registry.createByDisplayName("Export to SEG-Y file", options);
        ASSERT_EQ(editor->className(), "StreamItem_UI_SegyExport");
        EXPECT_EQ(editor->m_item->className(), "Stream_SegyExport");
        // Compares pointers: editor and item must share one record, so what the editor stores is
        // what the item reads.
        EXPECT_EQ(editor->m_item->m_options, options);
        // Applied while no widgets exist, this must leave the record as it was; in the "empty"
        // case it still has no keys.
        editor->applyToItem();
        EXPECT_EQ(texts(*options), c.stored);
        ASSERT_TRUE(editor->editorWidget());
        EXPECT_EQ(texts(*options), c.built);
        editor->applyToItem();
        EXPECT_EQ(texts(*options), c.built);
    }
}

// The two file rows: the open dialog for the dictionary, the save dialog for
// the output, each titled with its label; a chosen file applies and
// announces at once, a cancelled dialog changes and announces nothing.
TEST(SegyExportEditor, DialogsFillThePaths)
{
    ScriptedDialogsScope scope;
    auto options = record({{"m_fs_dict", "/keep/dict.txt"}});
    StreamItem_UI_SegyExport editor(std::make_shared<StreamSharedData>(), options);
    QWidget* panel = editor.editorWidget();
    auto* grid = panel->findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    // Column 0 of each row holds the label and column 2 the button. qobject_cast gives null for
    // another widget class, which the assertion catches before the pointers are used.
    for (int row = 0; row < 2; ++row) {
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        auto* button = qobject_cast<QToolButton*>(grid->itemAtPosition(row, 2)->widget());
        ASSERT_TRUE(label && button);
        EXPECT_EQ(label->text(), row == 0 ? "SEGY dictionary file" : "SEGY output file");
        EXPECT_EQ(button->toolTip(), "Select file");
    }
    // The path cannot be typed, so the user changes it through the dialog.
    EXPECT_TRUE(editor.m_fs_dict->m_lePath->isReadOnly());
    EXPECT_EQ(editor.m_fs_dict->text(), "/keep/dict.txt");

    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    // Two empty answers, one for each click, act as cancelled dialogs. The empty output path
    // expected below comes from building the panel.
    scope.dialogs->answers = {{}, {}};
    editor.m_fs_dict->m_button->click();
    editor.m_fs_segy->m_button->click();
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(texts(*options), (Texts{{"m_fs_dict", "/keep/dict.txt"}, {"m_fs_segy", ""}}));

    // Answers are given in click order, dictionary first. The signal count carries on from zero,
    // so it reads 1 and then 2.
    scope.dialogs->answers = {{"/data/new dict.txt"}, {"/data/out.sgy"}};
    editor.m_fs_dict->m_button->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_fs_dict", "?"), "/data/new dict.txt");
    editor.m_fs_segy->m_button->click();
    EXPECT_EQ(modified.count(), 2);
    EXPECT_EQ(options->value_get("m_fs_segy", "?"), "/data/out.sgy");

    // Two cancelled and two answered dialogs make four calls. The size is asserted first because
    // the entries are indexed next; entries 0 and 1 belong to the cancelled pair.
    ASSERT_EQ(scope.dialogs->calls.size(), 4u);
    EXPECT_EQ(scope.dialogs->calls[0].kind, "open");
    EXPECT_EQ(scope.dialogs->calls[0].caption, "SEGY dictionary file");
    EXPECT_EQ(scope.dialogs->calls[1].kind, "save");
    EXPECT_EQ(scope.dialogs->calls[1].caption, "SEGY output file");
}
