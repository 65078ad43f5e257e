#include "qt/Stream/streamitem_ui_tracesql.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

// The panel shows the stored command; "Execute SQL command" stores the text
// with its line breaks and emits once; typing alone stores nothing.
TEST(TraceSqlEditor, StoresTheCommandAsTyped)
{
    auto options = std::make_shared<DataStore>();
    options->value_set("SQL", "UPDATE Trace SET Killed = 1;");
    StreamItem_UI_TraceSQL editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_TraceSQL");
    QWidget* panel = editor.editorWidget();
    ASSERT_TRUE(editor.m_text);
    EXPECT_EQ(editor.m_text->toPlainText(), "UPDATE Trace SET Killed = 1;");
    EXPECT_EQ(panel->findChild<QLabel*>()->text(), "SQL command (SQLite syntax!):");

    const QString command = "UPDATE Trace\nSET Killed = 0\r\nWHERE Offset > 100;  ";
    editor.m_text->setPlainText(command);
    EXPECT_EQ(options->value_get("SQL", "?"), "UPDATE Trace SET Killed = 1;");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    auto* execute = panel->findChild<QPushButton*>();
    ASSERT_TRUE(execute);
    EXPECT_EQ(execute->text(), "Execute SQL command");
    execute->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("SQL", "?"), editor.m_text->toPlainText().toStdString());
    EXPECT_NE(options->value_get("SQL", "?").find("Trace\nSET"), std::string::npos);

    // A new item shows an empty box and stores an empty command.
    auto fresh = std::make_shared<DataStore>();
    StreamItem_UI_TraceSQL empty(std::make_shared<StreamSharedData>(), fresh);
    empty.editorWidget()->findChild<QPushButton*>()->click();
    EXPECT_EQ(fresh->value_get("SQL", "?"), "");
}
