#pragma once

// Typed numbers in the stream item panels: a text typed into a field is
// refused on that field, or stored as typed.

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stream/editor_record_testing.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Tarnwick::Test {

using MakeEditor = std::function<std::shared_ptr<StreamItem_UI>(std::shared_ptr<DataStore>)>;

template <class Editor>
MakeEditor makeEditor()
{
    return [](std::shared_ptr<DataStore> options) {
        return std::make_shared<Editor>(std::make_shared<StreamSharedData>(), std::move(options));
    };
}

struct TypedField {
    MakeEditor make;
    // The record the panel is built over (it turns on the boxes under
    // which the item reads the field).
    Texts stored;
    // The field's label: the title of its refusal.
    const char* label;
    const char* typed;
    // The key an accepted text is stored under; null for a refusal.
    const char* key = nullptr;
    // The grid label beside the field, where it is not `label`.
    const char* beside = nullptr;
};

// Types the text into the field, presses Return and applies the panel as
// the stream editor does after any change. A refusal says one box titled
// with the label and leaves the record as it was; an accepted text is
// stored as typed without a word. The field keeps what was typed.
inline void expectTypedField(const TypedField& c)
{
    SCOPED_TRACE(std::string(c.label) + " \"" + c.typed + "\"");
    const auto options = record(c.stored);
    const auto editor = c.make(options);
    QWidget* panel = editor->editorWidget();
    ASSERT_TRUE(panel);
    auto* edit = labeledControl<QLineEdit>(panel, QString::fromUtf8(c.beside ? c.beside : c.label));
    ASSERT_TRUE(edit);
    editor->applyToItem();
    const Texts before = texts(*options);
    ScriptedAskScope ask;
    edit->setText(QString::fromUtf8(c.typed));
    Q_EMIT edit->returnPressed();
    editor->applyToItem();
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    if (!c.key) {
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.label);
        EXPECT_EQ(texts(*options), before);
        return;
    }
    EXPECT_TRUE(ask.ask->said.empty());
    EXPECT_EQ(options->value_get(c.key, "?"), c.typed);
}

}  // namespace Tarnwick::Test
