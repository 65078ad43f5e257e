#include "qt/Stream/streameditorwidget.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include "tests/tools/testsupport.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

bool showsIcon(QToolButton* button, const QString& path)
{
    const QImage shown = button->icon().pixmap(24, 24).toImage();
    return !shown.isNull() && shown == QIcon(path).pixmap(24, 24).toImage();
}

// An editor on a stream file with an AGC, an RMS and a polarity flip item.
struct Editor {
    QTemporaryDir dir;
    std::string path = dir.filePath("Streams/DX_DY_Picker_1.stream").toStdString();
    StreamEditorWidget w;
    Editor()
    {
        VelmoraFileSystem::instance().dir_create(dir.filePath("Streams").toStdString());
        w.resize(300, 600);
        w.openPath(path);  // no file yet: nothing read
        auto& s = *w.m_sequence;
        s.append(std::make_shared<StreamItem_UI_AGC>(w.m_sharedData, nullptr));
        s.append(std::make_shared<StreamItem_UI_RMS>(w.m_sharedData, nullptr));
        s.append(std::make_shared<StreamItem_UI_FlipPolarity>(w.m_sharedData, nullptr));
        w.m_control->resetWidgets();
    }
    StreamEditorControlWidget& list() { return *w.m_control; }
};

}  // namespace

// The rows show the items with their descriptions; the rows past the items
// are hidden. Saving writes the file that a new editor then opens.
TEST(StreamEditorWidget, SavesAndOpensItsStreamFile)
{
    Editor e;
    EXPECT_EQ(e.w.m_path, e.path);
    EXPECT_EQ(e.w.m_sequence->count(), 3);
    EXPECT_EQ(e.list().m_labels.size(), 15);
    EXPECT_EQ(e.list().m_labels[1]->text(), "RMS trace amplitude balance");
    EXPECT_FALSE(e.list().m_labels[2]->isHidden());
    EXPECT_TRUE(e.list().m_labels[3]->isHidden());
    EXPECT_TRUE(e.list().m_lockButtons[3]->isHidden());
    EXPECT_EQ(e.list().m_labels[0]->styleSheet(), "background: lightgreen");
    EXPECT_EQ(e.list().m_labels[1]->styleSheet(), "background: white");

    // Selecting the AGC row shows its panel; the value typed there reaches
    // the file on Return.
    QSignalSpy changed(&e.w, &StreamEditorWidget::changed);
    e.w.handleChanged();
    EXPECT_EQ(changed.count(), 1);
    auto* window = e.w.m_editorHolder->findChild<QLineEdit*>();
    ASSERT_TRUE(window);
    window->setText("650");
    Q_EMIT window->returnPressed();
    EXPECT_EQ(changed.count(), 2);
    e.w.m_sequence->m_items[1]->m_enabled = false;
    e.w.save();

    StreamEditorWidget reopened;
    reopened.openPath(e.path);
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(reopened.m_sequence->count(), 3);
    EXPECT_EQ(reopened.m_sequence->m_items[0]->m_options->value_get("Window", "none"), "650");
    EXPECT_EQ(reopened.m_sequence->m_items[0]->m_sharedData, reopened.m_sharedData);
    EXPECT_TRUE(reopened.m_sequence->m_items[1]->m_enabled);
    EXPECT_EQ(reopened.m_control->m_labels[2]->text(), "Flip polarity");
    EXPECT_TRUE(reopened.m_control->m_labels[3]->isHidden());

    // A path of 2 characters is never written.
    reopened.m_path = "ab";
    reopened.save();
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists("ab"));
}

// The hot key switches only the unlocked items and says so even when it
// switched none; the on/off and lock icons follow the flags.
TEST(StreamEditorWidget, ToggleSelectedLeavesLockedItems)
{
    Editor e;
    auto& list = e.list();
    QSignalSpy listChanged(&list, &StreamEditorControlWidget::changed);
    QSignalSpy changed(&e.w, &StreamEditorWidget::changed);

    e.w.toggle_selected();  // every item is locked after adding
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    for (const auto& item : e.w.m_sequence->m_items) EXPECT_TRUE(item->m_enabled);

    list.m_lockButtons[1]->click();  // unlock RMS
    EXPECT_FALSE(e.w.m_sequence->m_items[1]->m_locked);
    EXPECT_TRUE(showsIcon(list.m_lockButtons[1], list.m_iconUnlocked));
    EXPECT_TRUE(showsIcon(list.m_lockButtons[0], list.m_iconLocked));
    list.m_toggleButtons[2]->click();  // switch the flip off by hand
    EXPECT_FALSE(e.w.m_sequence->m_items[2]->m_enabled);

    e.w.toggle_selected();
    const auto& items = e.w.m_sequence->m_items;
    EXPECT_TRUE(items[0]->m_enabled);
    EXPECT_FALSE(items[1]->m_enabled);
    EXPECT_FALSE(items[2]->m_enabled);
    EXPECT_TRUE(showsIcon(list.m_toggleButtons[0], list.m_iconOn));
    EXPECT_TRUE(showsIcon(list.m_toggleButtons[1], list.m_iconOff));
    EXPECT_TRUE(showsIcon(list.m_toggleButtons[2], list.m_iconOff));
    EXPECT_EQ(listChanged.count(), 4);

    // The executable stream follows: only the AGC is left.
    auto built = e.w.buildSequence();
    ASSERT_EQ(built->items().size(), 1u);
    EXPECT_EQ(built->items()[0]->className(), "Stream_AGC");
    EXPECT_EQ(built->items()[0]->m_shared, e.w.m_sharedData);
    e.w.toggle_selected();
    EXPECT_EQ(e.w.buildSequence()->items().size(), 2u);
}

TEST(StreamEditorWidget, ShowRunTimeOfTheShownItem)
{
    Editor e;
    e.w.showRunTime();
    EXPECT_EQ(e.w.m_runTimeLabel->text(), "<font color=black></font>");
    e.w.handleChanged();
    e.w.m_current->m_item->m_lastRunMicros = 1234567;
    e.w.showRunTime();
    EXPECT_EQ(e.w.m_runTimeLabel->text(), "<font color=blue>Process run time: 1,234,567 microseconds</font>");
}

// Items added by editor class name join the end of the stream, are shown in
// the list and, when asked, announced and saved; unknown names add nothing.
TEST(StreamEditorWidget, AddItemByClassNameAppendsAndSaves)
{
    Editor e;
    QSignalSpy changed(&e.w, &StreamEditorWidget::changed);
    EXPECT_FALSE(e.w.addItemByClassName("NoSuchItem_UI", true));
    EXPECT_FALSE(e.w.addItemByClassName("StreamItem_AGC", true));
    EXPECT_EQ(e.w.m_sequence->count(), 3);
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(e.w.addItemByClassName("StreamItem_UI_RMS", false));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(e.path));
    ASSERT_TRUE(e.w.addItemByClassName("StreamItem_UI_AGC", true));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(e.w.m_sequence->count(), 5);
    EXPECT_EQ(e.w.m_sequence->m_items[4]->className(), "StreamItem_UI_AGC");
    EXPECT_EQ(e.w.m_sequence->m_items[4]->m_sharedData, e.w.m_sharedData);
    EXPECT_FALSE(e.list().m_labels[4]->isHidden());

    StreamEditorWidget reopened;
    reopened.openPath(e.path);
    EXPECT_EQ(reopened.m_sequence->count(), 5);

    // The pick names the last run wrote.
    e.w.m_sharedData->m_writtenPickColumns = {{"Pick_User", true}, {"Pick_Old", false}};
    EXPECT_EQ(e.w.sharedPickNames(), std::set<std::string>{"Pick_User"});
}
