#include "qt/Stream/streameditorwidget.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

QByteArray fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(
            VelmoraAppData::root_path_of(dir.filePath("Streams").toStdString())));
        w.resize(300, 600);
        w.openPath(VelmoraAppData::root_path_of(path));  // no file yet: nothing read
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
    EXPECT_EQ(e.w.m_path.text(), e.path);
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
    reopened.openPath(VelmoraAppData::root_path_of(e.path));
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(reopened.m_sequence->count(), 3);
    EXPECT_EQ(reopened.m_sequence->m_items[0]->m_options->value_get("Window", "none"), "650");
    EXPECT_EQ(reopened.m_sequence->m_items[0]->m_sharedData, reopened.m_sharedData);
    EXPECT_TRUE(reopened.m_sequence->m_items[1]->m_enabled);
    EXPECT_EQ(reopened.m_control->m_labels[2]->text(), "Flip polarity");
    EXPECT_TRUE(reopened.m_control->m_labels[3]->isHidden());

    // A path that names nothing is never written.
    reopened.m_path = RootPath();
    EXPECT_TRUE(reopened.save());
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
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(e.path)));
    ASSERT_TRUE(e.w.addItemByClassName("StreamItem_UI_AGC", true));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(e.w.m_sequence->count(), 5);
    EXPECT_EQ(e.w.m_sequence->m_items[4]->className(), "StreamItem_UI_AGC");
    EXPECT_EQ(e.w.m_sequence->m_items[4]->m_sharedData, e.w.m_sharedData);
    EXPECT_FALSE(e.list().m_labels[4]->isHidden());

    StreamEditorWidget reopened;
    reopened.openPath(VelmoraAppData::root_path_of(e.path));
    EXPECT_EQ(reopened.m_sequence->count(), 5);

    // The pick names the last run wrote.
    e.w.m_sharedData->m_writtenPickColumns = {{"Pick_User", true}, {"Pick_Old", false}};
    EXPECT_EQ(e.w.sharedPickNames(), std::set<std::string>{"Pick_User"});
}

// Whoever asks the checks under the editor (a dialog's OK) is refused while
// a panel of its stream, shown or not, holds a number the panel refuses; the
// refusal is said once, titled with the field.
TEST(StreamEditorWidget, ChecksUnderTheEditorAskItsPanels)
{
    Editor e;
    ASSERT_TRUE(e.w.addItemByClassName("StreamItem_UI_AGC", false));
    auto* agc = dynamic_cast<StreamItem_UI_AGC*>(e.w.m_sequence->m_items.back().get());
    ASSERT_TRUE(agc);
    agc->editorWidget();
    EXPECT_TRUE(fieldsAccepted(&e.w));
    agc->m_leWindow->setText("abc");
    {
        Tarnwick::Test::ScriptedAskScope ask;
        EXPECT_FALSE(fieldsAccepted(&e.w));
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, "Window (ms)");
    }
    agc->m_leWindow->setText("800");
    EXPECT_TRUE(fieldsAccepted(&e.w));
}

namespace {

std::vector<std::string> descriptions(const StreamEditorWidget& w)
{
    std::vector<std::string> names;
    for (const auto& item : w.m_sequence->m_items) names.push_back(item->m_item->description());
    return names;
}

}  // namespace

// Only the moves that exist are offered: row 0 has no Move up, the last item
// no Move down. A moved row takes a selection on it along; deleting selects
// row 0.
TEST(StreamEditorWidget, RowButtonsMoveAndDelete)
{
    Editor e;
    e.w.show();
    auto& list = e.list();
    EXPECT_TRUE(list.m_moveUpButtons[0]->isHidden());
    EXPECT_FALSE(list.m_moveDownButtons[0]->isHidden());
    EXPECT_FALSE(list.m_moveUpButtons[2]->isHidden());
    EXPECT_TRUE(list.m_moveDownButtons[2]->isHidden());
    EXPECT_TRUE(list.m_killButtons[3]->isHidden());

    QSignalSpy changed(&e.w, &StreamEditorWidget::changed);
    list.m_labels[1]->mousePressed();  // select RMS
    EXPECT_EQ(list.m_selected, 1);
    list.m_moveDownButtons[1]->click();
    EXPECT_EQ(descriptions(e.w), (std::vector<std::string>{"AGC - Automatic gain control", "Flip polarity",
                                                           "RMS trace amplitude balance"}));
    EXPECT_EQ(list.m_selected, 2);
    list.m_moveUpButtons[1]->click();  // the row next to the selected one
    EXPECT_EQ(descriptions(e.w)[0], "Flip polarity");
    EXPECT_EQ(list.m_selected, 2);
    EXPECT_EQ(list.m_labels[2]->styleSheet(), "background: lightgreen");

    list.m_killButtons[2]->click();
    EXPECT_EQ(e.w.m_sequence->count(), 2);
    EXPECT_EQ(list.m_selected, 0);
    EXPECT_TRUE(list.m_moveDownButtons[1]->isHidden());
    EXPECT_EQ(changed.count(), 4);

    // The last delete saves the empty stream and says so.
    list.m_killButtons[1]->click();
    list.m_killButtons[0]->click();
    EXPECT_EQ(changed.count(), 6);
    EXPECT_EQ(e.w.m_editorHolder->findChild<QLineEdit*>(), nullptr);
    StreamEditorWidget reopened;
    reopened.m_sequence->append(std::make_shared<StreamItem_UI_RMS>(reopened.m_sharedData, nullptr));
    reopened.openPath(VelmoraAppData::root_path_of(e.path));
    EXPECT_EQ(reopened.m_sequence->count(), 0);
}

// More items than rows: the list grows, so every item is shown and saved.
TEST(StreamEditorWidget, ListGrowsPastFifteenRows)
{
    Editor e;
    for (int i = 0; i < 15; ++i) e.list().handleAddStreamItem_ClassName("StreamItem_UI_RMS", false);
    ASSERT_EQ(e.w.m_sequence->count(), 18);
    EXPECT_GE(e.list().rowCount(), 18);
    EXPECT_FALSE(e.list().m_labels[17]->isHidden());
    EXPECT_EQ(e.list().m_selected, 17);
    EXPECT_TRUE(e.list().m_moveDownButtons[17]->isHidden());
    EXPECT_GE(e.list().minimumHeight(), 18 * e.list().rowHeight());
    e.w.save();
    StreamEditorWidget reopened;
    reopened.openPath(VelmoraAppData::root_path_of(e.path));
    EXPECT_EQ(reopened.m_sequence->count(), 18);
    EXPECT_FALSE(reopened.m_control->m_labels[17]->isHidden());
}

// The Add menu offers the items by category; an entry adds its item at the
// end, selected, announced and saved. "Delete all" empties the stream, its
// rows and panel, and saves.
TEST(StreamEditorWidget, AddMenuAndDeleteAll)
{
    Editor e;
    ASSERT_TRUE(e.w.m_addMenu);
    QAction* rms = Tarnwick::Test::menuEntry(e.w.m_addMenu, "RMS trace amplitude balance");
    ASSERT_TRUE(rms);
    ASSERT_TRUE(e.w.m_addMenu->actions().value(0) && e.w.m_addMenu->actions()[0]->menu());
    EXPECT_EQ(e.w.m_addMenu->actions()[0]->menu()->title(), "Database");
    ASSERT_TRUE(e.w.m_addMenu->actions().value(1) && e.w.m_addMenu->actions()[1]->menu());
    EXPECT_EQ(e.w.m_addMenu->actions()[1]->menu()->title(), "Amplitude");
    QSignalSpy changed(&e.w, &StreamEditorWidget::changed);
    rms->trigger();
    EXPECT_EQ(e.w.m_sequence->count(), 4);
    EXPECT_EQ(e.w.m_sequence->m_items[3]->className(), "StreamItem_UI_RMS");
    EXPECT_EQ(e.list().m_selected, 3);
    EXPECT_EQ(e.w.m_current, e.w.m_sequence->m_items[3]);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(e.path)));

    // An unknown description gives an RMS balance editor.
    const Tarnwick::Test::Reports reports;
    e.list().handleAddStreamItem("No such item");
    EXPECT_EQ(e.w.m_sequence->m_items[4]->className(), "StreamItem_UI_RMS");
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad desc"});

    QSignalSpy modified(e.w.m_sequence.get(), &StreamItemSequence_UI::sequenceModified);
    changed.clear();
    e.w.delete_all();
    EXPECT_EQ(e.w.m_sequence->count(), 0);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(e.list().m_labels[0]->isHidden());
    EXPECT_FALSE(e.w.m_current);
    EXPECT_EQ(e.w.m_editorHolder->findChild<QWidget*>(), nullptr);
    StreamEditorWidget reopened;
    reopened.m_sequence->append(std::make_shared<StreamItem_UI_RMS>(reopened.m_sharedData, nullptr));
    reopened.openPath(VelmoraAppData::root_path_of(e.path));
    EXPECT_EQ(reopened.m_sequence->count(), 0);
}

// "Open" and "Save as" through their dialogs: a cancel changes nothing, a
// name without extension gets ".Stream", later changes go to the new file.
TEST(StreamEditorWidget, OpenAndSaveAsDialogs)
{
    Editor e;
    Tarnwick::Test::ScriptedDialogsScope scope;
    auto& dialogs = *scope.dialogs;
    const QString renamed = e.dir.filePath("copy");
    dialogs.answers = {{}, {renamed}, {}, {renamed + ".Stream"}};

    e.w.saveAs();  // cancelled
    EXPECT_EQ(e.w.m_path.text(), e.path);
    e.w.saveAs();
    EXPECT_EQ(e.w.m_path.text(), (renamed + ".Stream").toStdString());
    ASSERT_TRUE(VelmoraFileSystem::instance().file_exists(e.w.m_path));
    EXPECT_EQ(dialogs.calls[1].caption, "New stream file name");

    StreamEditorWidget other;
    other.open();  // cancelled
    EXPECT_FALSE(other.m_path.valid());
    QSignalSpy changed(&other, &StreamEditorWidget::changed);
    other.open();
    EXPECT_EQ(dialogs.calls[3].caption, "Select stream file");
    EXPECT_EQ(dialogs.calls[3].filter, "Stream files (*.stream)");
    EXPECT_EQ(other.m_sequence->count(), 3);
    EXPECT_EQ(other.m_current, other.m_sequence->m_items[0]);
    EXPECT_EQ(changed.count(), 1);
}

// "Open" given a file that is not a stream file of this version keeps the
// stream, its file and the file chosen as they were and says why.
TEST(StreamEditorWidget, OpenRefusesFilesThatAreNoStreamFiles)
{
    Editor e;
    ASSERT_TRUE(e.w.save());
    const struct {
        const char* name;
        QByteArray bytes;  // empty: a header map
        const char* why;
    } cases[] = {
        {"a header map", QByteArray(), "is not a stream file"},
        {"a processing-stream record", QByteArray::fromHex("06043300e80300000000000000000000"),
         "is not a stream file"},
        {"another version", QByteArray::fromHex("a95f7800e90300000000000000000000"),
         "is a stream file of another version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = e.dir.filePath(QString("%1.stream").arg(&c - cases)).toStdString();
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(Tarnwick::Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(path)));
        } else {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const QByteArray chosen = fileBytes(path);
        const QByteArray stream = fileBytes(e.path);
        Tarnwick::Test::ScriptedAskScope scope;
        scope.ask->answers = {{QString::fromStdString(path)}};
        QSignalSpy changed(&e.w, &StreamEditorWidget::changed);
        e.w.open();
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot open stream / " + path + " " + c.why +
                                                               ";\nthe stream is unchanged."});
        EXPECT_EQ(e.w.m_path.text(), e.path);
        EXPECT_EQ(e.w.m_sequence->count(), 3);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(fileBytes(path), chosen);
        EXPECT_EQ(fileBytes(e.path), stream);
    }
}

// The Add menu holds the twelve groups with every editor of the registry;
// adding the threshold picker shows its panel, which completes its record.
TEST(StreamEditorWidget, AddMenuGroupsAndPickerPanel)
{
    Editor e;
    std::vector<QString> groups;
    int entries = 0;
    for (QAction* a : e.w.m_addMenu->actions())
        if (a->menu()) {
            groups.push_back(a->menu()->title());
            entries += a->menu()->actions().size();
        }
    EXPECT_EQ(groups, (std::vector<QString>{"Database", "Amplitude", "Picking", "Moveout", "Export", "Time shifts",
                                            "Neural network processes", "Signal processing", "Trace selection",
                                            "Gather sorting", "Pattern recognition", "Synthetics"}));
    EXPECT_EQ(entries, 54);
    QAction* tap = Tarnwick::Test::menuEntry(e.w.m_addMenu, "Threshold auto picker");
    ASSERT_TRUE(tap);
    tap->trigger();
    ASSERT_EQ(e.w.m_sequence->count(), 4);
    const auto& picker = e.w.m_sequence->m_items[3];
    EXPECT_EQ(picker->className(), "StreamItem_UI_PickerTAP");
    EXPECT_EQ(picker->m_options->value_get("Threshhold", "?"), "50.000000");
    EXPECT_EQ(picker->m_options->value_get("Pick", "?"), "Pick_Threshhold");
    Tarnwick::Test::screenshot(e.w, "stream_editor_threshold_picker", 420, 900);
    QAction* network = Tarnwick::Test::menuEntry(e.w.m_addMenu, "Oxlark - segmentation picker");
    ASSERT_TRUE(network);
    network->trigger();
    Tarnwick::Test::screenshot(e.w, "stream_editor_segmentation_picker", 420, 900);
    QAction* lmo = Tarnwick::Test::menuEntry(e.w.m_addMenu, "LMO - linear moveout");
    ASSERT_TRUE(lmo);
    lmo->trigger();
    Tarnwick::Test::screenshot(e.w, "stream_editor_lmo", 420, 700);
}

// An edit whose save fails is told once, however many edits follow, and is
// written with the first edit that can be saved; closing meanwhile asks.
// The user's "Save" tells each failure, naming the file.
TEST(StreamEditorWidget, FailedSavesAreToldAndTheEditIsKept)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a plain file stands where the streams' folder was
    } cases[] = {{"a plain file where the folder was", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        ASSERT_TRUE(e.w.save());
        Tarnwick::Test::ScriptedAskScope scope;
        Tarnwick::Test::Reports reports;
        const std::string told = "Cannot save / The stream could not be saved to " + e.path +
                                 ".\nThe window keeps what it could not save and tries again.";
        {
            std::unique_ptr<Tarnwick::Test::FileInTheWay> way;
            std::unique_ptr<Tarnwick::Test::FullDisk> full;
            if (c.fullDisk) full = std::make_unique<Tarnwick::Test::FullDisk>();
            else way = std::make_unique<Tarnwick::Test::FileInTheWay>(e.dir.filePath("Streams").toStdString());
            ASSERT_TRUE(e.w.addItemByClassName(e.w.m_sequence->m_items[0]->className(), true));
            for (int i = 0; i < 150; ++i) e.w.applyEdits();
            EXPECT_EQ(reports.messages().size(), 1u);
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{told});
            EXPECT_FALSE(closeWithUnsavedEdits(&e.w));
            EXPECT_FALSE(e.w.save());
            EXPECT_FALSE(e.w.save());
        }
        EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{told, "Cannot save / Could not save " + e.path,
                                                                 "Cannot save / Could not save " + e.path}));
        StreamEditorWidget before;
        before.openPath(VelmoraAppData::root_path_of(e.path));
        EXPECT_EQ(before.m_sequence->count(), 3);

        EXPECT_TRUE(closeWithUnsavedEdits(&e.w));
        StreamEditorWidget after;
        after.openPath(VelmoraAppData::root_path_of(e.path));
        EXPECT_EQ(after.m_sequence->count(), 4);
        EXPECT_EQ(scope.ask->of("question").size(), 1u);
    }
}
