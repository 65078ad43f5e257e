#include "qt/Stream/streamitem_ui.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui_amplitude.h"

#include "tests/tools/testsupport.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// A merge that names its pick event.
struct NamedEventMerge : StreamMergeAccess {
    std::string event;
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::string pickEvent() const override { return event; }
};

}  // namespace

// The picking event comes from the merge of the item's shared data, "Peak"
// wherever a link is missing.
TEST(StreamItemUI, DefaultPickEventFollowsTheMerge)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItem_UI_AGC editor(shared, nullptr);
    EXPECT_EQ(editor.defaultPickEvent(), "Peak");

    auto merge = std::make_shared<NamedEventMerge>();
    merge->event = "Trough";
    shared->setMerge(merge);
    EXPECT_EQ(editor.defaultPickEvent(), "Trough");
    editor.m_item.reset();
    EXPECT_EQ(editor.defaultPickEvent(), "Peak");

    // A merge that names no event: the base answer.
    struct Silent : NamedEventMerge {
        std::string pickEvent() const override { return StreamMergeAccess::pickEvent(); }
    };
    shared->setMerge(std::make_shared<Silent>());
    EXPECT_EQ(StreamItem_UI_RMS(shared, nullptr).defaultPickEvent(), "Peak");
}

// A fresh editor is on and locked; before its panel exists applying changes
// nothing; the panel is made once; the widget slot is the plain one.
TEST(StreamItemUI, PanelLifecycle)
{
    auto options = std::make_shared<DataStore>();
    options->value_set("Window", "250");
    const Tarnwick::Test::Reports reports;
    auto editor = std::make_shared<StreamItem_UI_AGC>(nullptr, options);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Invalid flow"});
    ASSERT_TRUE(editor->m_sharedData);
    EXPECT_EQ(editor->m_item->m_shared, editor->m_sharedData);
    EXPECT_TRUE(editor->m_enabled);
    EXPECT_TRUE(editor->m_locked);

    editor->applyToItem();
    EXPECT_EQ(options->value_get("Window", "none"), "250");

    QWidget* panel = editor->editorWidget();
    options->value_set("Window", "900");
    EXPECT_EQ(editor->editorWidget(), panel);
    auto* window = panel->findChild<QLineEdit*>();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->text(), "250");

    QSignalSpy modified(editor.get(), &StreamItem_UI::parametersModified);
    window->setText("300");
    editor->handleEditorWidget(nullptr);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("Window", "none"), "300");
}
