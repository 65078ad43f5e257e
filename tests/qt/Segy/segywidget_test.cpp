/*
 * Checks the SEG-Y window in its two forms, the map editor and the parser, chosen by the first
 * constructor argument. Opening a file, by dialog or by path, fills the shared Segy, the status
 * line and the header views; the sort scan then needs both that file and prestack entries in the
 * dictionary. Scripted scopes supply the dialog answers and record the messages in the order they
 * appear. The last tests follow the window's ping messages through the event loop and look at the
 * tabs on two screen sizes.
 */
#include "qt/Segy/segywidget.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "qt/Segy/segydictionaryeditorwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Tarnwick;
using Tarnwick::Test::prestackTrace;
using Tarnwick::Test::SegyWords;

namespace {

// Returns the titles in tab order, so a comparison checks number, order and wording together.
std::vector<QString> tabTexts(const QTabWidget& w)
{
    std::vector<QString> v;
    for (int i = 0; i < w.count(); ++i) v.push_back(w.tabText(i));
    return v;
}

// The search covers all levels below root, including pages of tabs that are not in front. The text
// must match exactly; with no match the result is null, which callers check before using the menu.
QPushButton* button(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A file of `shots` shots of `perShot` traces each, stations 1.. per shot.
std::string prestackFile(const QTemporaryDir& dir, const char* name, int shots, int perShot)
{
    // Shots count from 100 and stations start again at 1 for each shot, so the same station
    // numbers return in every shot. Traces are written shot by shot.
    std::vector<SegyWords> traces;
    for (int s = 0; s < shots; ++s)
        for (int r = 0; r < perShot; ++r) traces.push_back(prestackTrace(100 + s, 1 + r));
    return Tarnwick::Test::savedAt(dir.filePath(name).toStdString(), Tarnwick::Test::segyBytes(traces, 4));
}

}  // namespace

// The tabs, the file page's controls and menus, as a user finds them.
TEST(SegyWidget, TabsAndFilePage)
{
    SegyWidget w(false, nullptr);
    EXPECT_EQ(w.objectName(), "SegyWidget");
    EXPECT_EQ(w.parent(), nullptr);
    EXPECT_EQ(tabTexts(w), (std::vector<QString>{"Select SEG-Y file, define dictionary", "Scan header ranges",
                                                 "Test prestack import", "Trace viewer", "Grid extract"}));
    EXPECT_EQ(w.styleSheet(), "QSplitter::handle{background: teal;}");
    EXPECT_EQ(w.m_statusLabel->text(), "<font color=black>No file selected</font>");
    EXPECT_EQ(w.m_textHeaderList->font().family(), "Courier");
    EXPECT_TRUE(w.m_ebcdicRadio->isChecked());
    EXPECT_TRUE(w.m_gatherView && w.m_gridAnalysis);
    EXPECT_FALSE(w.m_geometryParser);
    ASSERT_TRUE(w.m_dictionaryEditor);
    // The editor has to work on the window's own dictionary and Segy, not on copies, or its edits
    // would not reach the rest of the window.
    EXPECT_EQ(w.m_dictionaryEditor->m_dictionary, w.m_dictionary);
    EXPECT_EQ(w.m_dictionaryEditor->m_segy, w.m_segy);
    for (const char* text : {"Select SEG-Y file", "Sort order scan (SLOW!)"}) EXPECT_TRUE(button(&w, text)) << text;
    QPushButton* exports = button(&w, "Export options");
    ASSERT_TRUE(exports && exports->menu());
    EXPECT_TRUE(Tarnwick::Test::menuEntry(exports->menu(), "Generate SQLite prestack storage database file"));
    // actions() counts separators as well as entries.
    EXPECT_EQ(exports->menu()->actions().size(), 7);
    QPushButton* synthetics = button(&w, "Synthetic generation");
    ASSERT_TRUE(synthetics && synthetics->menu());
    EXPECT_TRUE(Tarnwick::Test::menuEntry(synthetics->menu(), "Create 3D synthetic"));

    // The parser form has one tab fewer, ends with a different one and creates no gather view.
    SegyWidget parser(true, nullptr);
    EXPECT_EQ(tabTexts(parser).back(), "Neural network test");
    EXPECT_EQ(parser.count(), 4);
    EXPECT_FALSE(parser.m_gatherView);
}

// Opening a file: its status, database name and header views; a file that is
// not SEG-Y says so; a cancelled dialog changes nothing.
TEST(SegyWidget, OpeningFiles)
{
    QTemporaryDir dir;
    // The folder name contains a dot, so the database name must be made by replacing the ending of
    // the file name alone: "survey.2019/line.db".
    ASSERT_TRUE(QDir(dir.path()).mkpath("survey.2019"));
    std::vector<SegyWords> traces(1234, SegyWords{{16, 7}});
    const std::string file = Tarnwick::Test::savedAt(dir.filePath("survey.2019/line.sgy").toStdString(),
                                                     Tarnwick::Test::segyBytes(traces, 2));
    // At 5000 bytes the text is longer than the 3600 header bytes, so it is refused for its
    // content and not for being too short.
    const std::string junk = Tarnwick::Test::savedAt(dir.filePath("notes.txt").toStdString(),
                                                     std::vector<uint8_t>(5000, 'x'));
    Tarnwick::Test::ScriptedDialogsScope scope;
    // One answer for each open(): the file, an empty answer that cancels, and the junk file.
    scope.dialogs->answers = {{QString::fromStdString(file)}, {}, {QString::fromStdString(junk)}};
    SegyWidget w(false, nullptr);

    w.open();
    EXPECT_EQ(scope.dialogs->calls[0].caption, "Select SEG-Y file");
    EXPECT_EQ(w.m_statusLabel->text().toStdString(), "<font color=blue>" + file + " ---- 1,234 traces</font>");
    EXPECT_EQ(w.m_sqlitePath.text(), dir.filePath("survey.2019/line.db").toStdString());
    // The 3200-byte text header is 40 cards of 80 characters.
    EXPECT_EQ(w.m_textHeaderList->count(), 40);
    EXPECT_TRUE(w.m_textHeaderList->item(0)->text().startsWith("C 1"));
    // A whole card line shows on a small screen: its end is not cut.
    {
        w.resize(Tarnwick::Test::kSmallScreen);
        w.show();
        // The layout is applied while events are handled; before that the list's width would not
        // be the final one.
        QApplication::processEvents();
        const QString card = w.m_textHeaderList->item(0)->text();
        EXPECT_EQ(card.size(), 80);
        EXPECT_GE(w.m_textHeaderList->viewport()->width(),
                  QFontMetrics(w.m_textHeaderList->font()).horizontalAdvance(card));
        w.hide();
    }
    EXPECT_GT(w.m_binaryHeaderTable->rowCount(), 0);
    // Int32 words: rows 1-4 ... 237-240, one column per trace after "Bytes".
    ASSERT_EQ(w.m_traceHeaderTable->rowCount(), 237);
    ASSERT_EQ(w.m_traceHeaderTable->columnCount(), 6);
    EXPECT_EQ(w.m_traceHeaderTable->item(16, 0)->text(), "17-20");
    EXPECT_EQ(w.m_traceHeaderTable->item(16, 1)->text(), "7");

    // The first trace is kept within the file; Int16 rows name two bytes.
    w.m_firstTraceEdit->setText("5000");
    w.first_raw_changed();
    EXPECT_EQ(w.m_firstTraceEdit->text(), "1234");
    EXPECT_EQ(w.m_dictionaryEditor->m_mapWidgets->m_firstTrace, 1233);
    // With two-byte words row 11 starts at byte 12 and ends at 13.
    w.m_rawTypeCombo->setCurrentIndex(1);
    EXPECT_EQ(w.m_traceHeaderTable->item(11, 0)->text(), "12-13");

    w.open();  // cancelled
    // The text header and status of the open file survive the cancelled dialog.
    EXPECT_EQ(w.m_textHeaderList->count(), 40);
    EXPECT_NE(w.m_statusLabel->text().indexOf("1,234 traces"), -1);

    w.open();
    // The letter x is 0x78, so the two bytes read 0x7878 = 30840 in either byte order. That is far
    // above 16, and the message names both readings.
    EXPECT_EQ(w.m_statusLabel->text(), "<font color=red>SEGY file not valid: no SEG-Y sample format code in bytes "
                                       "3225-3226 (30840 read big-endian, 30840 little-endian; the codes are 1 to "
                                       "16): not a SEG-Y file, or its binary header is damaged</font>");
    // A refused file also empties the views, so no headers of the earlier file remain under the
    // error.
    EXPECT_EQ(w.m_textHeaderList->count(), 0);
    EXPECT_EQ(w.m_traceHeaderTable->rowCount(), 0);
}

// The sort scan refuses without a file or prestack entries, and names the
// order it found.
TEST(SegyWidget, SortScan)
{
    QTemporaryDir dir;
    Tarnwick::Test::ScriptedAskScope scope;
    SegyWidget w(false, nullptr);
    // No file is open yet, which gives the first message.
    w.sort_scan();
    const std::string shots = prestackFile(dir, "shots.sgy", 20, 24);
    w.openFile(QString::fromStdString(shots));
    // A file is open but the dictionary has no prestack entries, so this call is refused too.
    w.sort_scan();
    *w.m_dictionary = *Tarnwick::Test::prestackDictionary();
    w.sort_scan();
    // 600 shots of 5 traces: too few traces per shot, and stations repeat.
    w.openFile(QString::fromStdString(prestackFile(dir, "short.sgy", 600, 5)));
    w.sort_scan();
    // Each of the four scans leaves one message, in the order of the calls. The entries assigned
    // before the third scan stay in place when the second file is opened.
    EXPECT_EQ(scope.ask->boxes(),
              (std::vector<std::string>{"Cannot scan / Invalid segy",
                                        "Cannot scan / Dictionary does not have prestack entries",
                                        "Sort results / The file is shot ordered",
                                        "Sort results / The file is NOT shot or station ordered"}));
    // said runs parallel to boxes: a file in no usable order is reported as critical, a found
    // order as a plain message.
    EXPECT_EQ(scope.ask->said[3].kind, "critical");
    EXPECT_EQ(scope.ask->said[2].kind, "message");
}

// Every 5 s the window sends a ping test with the next count; the process
// hears its own messages.
TEST(SegyWidget, PingTestEveryFiveSeconds)
{
    SegyWidget w(false, nullptr);
    EXPECT_EQ(w.m_timer->interval(), 5000);
    EXPECT_TRUE(w.m_timer->isActive());
    // The spy has to listen before the first ping is sent, or it could miss one.
    QSignalSpy heard(IPC_Receiver::instance(), &IPC_Receiver::ipc_ping_test);
    // The sending is called directly instead of waiting 15 seconds for three timer ticks.
    for (int i = 0; i < 3; ++i) w.options_save_to_storage();
    const std::string pid = std::to_string(::getpid());
    auto counts = [&] {
        // Only messages with this process's id are counted, since others may be heard as well. A
        // set makes the check independent of arrival order and of repeats.
        std::set<std::string> found;
        for (const auto& args : heard) {
            auto record = args.at(0).value<std::shared_ptr<DataStore>>();
            if (record && record->value_get("PID", "") == pid) found.insert(record->value_get("Count", ""));
        }
        return found;
    };
    // Messages arrive through the event loop, so it is turned until three counts are in. The
    // 60-second limit ends the wait if they never come, and the comparison below then fails.
    QDeadlineTimer deadline(60000);
    while (counts().size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(counts(), (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(w.m_pingCount, 3);
}

// Every tab of the map editor and of the parser's window shows its plots and
// labels readable on a large and on a small screen.
TEST(SegyWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    // The parser asks for its files when it has none: that question is
    // cancelled.
    Tarnwick::Test::ModalAnswers answers;
    for (bool parser : {false, true}) {
        // Adds the form of the window to failure messages, as both forms run through the same
        // checks.
        SCOPED_TRACE(parser ? "parser" : "map editor");
        SegyWidget w(parser, nullptr);
        // The helper returns what it found unreadable, so an empty list is a pass and a failure
        // prints the entries.
        EXPECT_EQ(Tarnwick::Test::unreadableOnBothScreens(w), std::vector<std::string>());
        for (int i = 0; i < w.count(); ++i) {
            w.setCurrentIndex(i);
            // The parser's pictures are named "segy_parser_0" and so on, the map editor's
            // "segy_0", so the second round does not overwrite the first.
            const std::string shot = std::string("segy_") + (parser ? "parser_" : "") + std::to_string(i);
            Tarnwick::Test::screenshot(w, shot.c_str(), Tarnwick::Test::kSmallScreen.width(),
                                       Tarnwick::Test::kSmallScreen.height());
        }
    }
}
