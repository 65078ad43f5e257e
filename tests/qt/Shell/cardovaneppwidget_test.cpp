/*
 * Builds a real CardovanePPWidget and checks its page contents, readability on two screen sizes,
 * hover texts, started tools and the handling of a failed start. Hovers and clicks are imitated by
 * emitting itemEntered and itemClicked on the lists, so the connected slots run without mouse
 * events. Starts are read back from a StandIn and message boxes from a ShellAnswersScope. Several
 * tests address a list by page number, such as m_lists[3] for the Oxlark page, and the first test
 * pins that order.
 */
#include "qt/Shell/cardovaneppwidget.h"

#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include <QListWidget>
#include <QTextBrowser>
#include <QToolBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Null when the page does not exist or is not a QListWidget, because qobject_cast passes a null
// pointer through.
QListWidget* listOf(CardovanePPWidget& w, int page) { return qobject_cast<QListWidget*>(w.m_toolBox->widget(page)); }

// Searches the lists in page order and returns the first item whose whole text matches. The result
// is null when no list has the text, so a misspelt name must be caught before the item is used.
QListWidgetItem* itemOf(CardovanePPWidget& w, const QString& text)
{
    for (QListWidget* list : w.m_lists)
        for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly)) return item;
    return nullptr;
}

// Each list has a selection of its own, so items in different lists can be selected at the same
// time; the sum shows whether something is left in one of them.
int selectedCount(CardovanePPWidget& w)
{
    int n = 0;
    for (QListWidget* list : w.m_lists) n += static_cast<int>(list->selectedItems().size());
    return n;
}

}  // namespace

TEST(CardovanePPWidget, ToolBoxPagesHoldTheirItemsInOrder)
{
    CardovanePPWidget w;
    // The expected content of one tool box page. The height is written out because it does not
    // follow from the item count: four items go with 98 on one page and with 88 on another, and
    // the two empty pages have 0 and 20.
    struct Page {
        const char* title;
        std::vector<std::string> items;
        int minimumHeight;
    };
    const std::vector<Page> pages = {
        {"Main applications",
         {"Select VelmoraData directories", "Launch Cardovane application window", "Launch Velmora application window",
          "Run tomography on Cardovane projects using MPI code", "Seismic viewer and dictionary editor",
          "MPI test - checks binary and lib paths", "MPI test - checks database I/O privileges",
          "MPI test - speed/threading QC check", "Slurm MPI test - checks binary and lib paths",
          "Slurm MPI test - checks database I/O privileges", "Slurm MPI test - speed/threading QC check"},
         254},
        {"External applications A", {}, 0},
        {"External applications B", {}, 20},
        {"Oxlark applications",
         {"Test GPU/Cuda availability", "Train new model using Velmora project data",
          "Train new model using Cardovane project data", "Run Oxlark on Cardovane project", "Run Oxlark on SEGY data",
          "Halt all training - models will be saved"},
         132},
        {"Full Tensor Gradiometry applications", {"Create a new FTG project", "Open an existing FTG project"}, 44},
        {"Synthetic generation for testing",
         {"3D synthetic for refraction statics testing: layers", "3D synthetic for refraction statics testing: V0 + kZ",
          "Very simple reflector synthetics", "Collection of random synthetic 2D lines"},
         98},
        {"Extra applications",
         {"Create a depth model using a Velmora model and well logs", "Uphole survey manager",
          "Well collection - well list and LAS files", "Volume editor widget",
          "Global basemap - view both Velmora and Cardovane", "Velocity volume comparison - SEGY files",
          "Velocity volume comparison - Velmora models", "Stack volume import and viewer",
          "Elastic wave equation test display"},
         208},
        {"Residual statics / RMS velocity",
         {"Residual statics computation", "Residual statics viewer", "RMS velocity picker - create new project",
          "RMS velocity picker - select project"},
         88},
    };
    // Both counts must match before the loop, which uses one index for the tool box, m_lists and
    // pages.
    ASSERT_EQ(w.m_toolBox->count(), static_cast<int>(pages.size()));
    ASSERT_EQ(w.m_lists.size(), pages.size());
    size_t itemCount = 0;
    for (int i = 0; i < w.m_toolBox->count(); ++i) {
        SCOPED_TRACE(pages[i].title);
        EXPECT_EQ(w.m_toolBox->itemText(i).toStdString(), pages[i].title);
        QListWidget* list = listOf(w, i);
        // Page i and m_lists[i] must be the same widget; the tests below that emit signals on
        // m_lists by number depend on it.
        ASSERT_EQ(list, w.m_lists[i]);
        std::vector<std::string> items;
        for (int r = 0; r < list->count(); ++r) {
            items.push_back(list->item(r)->text().toStdString());
            // Item text is two points larger than the application font, whatever size that has on
            // the machine running the test.
            EXPECT_EQ(list->item(r)->font().pointSizeF(), QApplication::font().pointSizeF() + 2);
            // The map leads from an item's text back to the list that holds it.
            EXPECT_EQ(w.m_itemMap.value(list->item(r)->text()), list);
        }
        EXPECT_EQ(items, pages[i].items);
        EXPECT_EQ(list->minimumHeight(), pages[i].minimumHeight);
        EXPECT_TRUE(list->hasMouseTracking()) << "hover needs no pressed button";
        itemCount += items.size();
    }
    // The pages hold 11 + 6 + 2 + 4 + 9 + 4 = 36 items. Two items with the same text would share a
    // key and leave the map smaller than that.
    EXPECT_EQ(static_cast<size_t>(w.m_itemMap.size()), itemCount) << "every item text is distinct";

    ASSERT_EQ(w.count(), 2);
    EXPECT_EQ(w.tabText(0), "Application launcher");
    EXPECT_EQ(w.tabText(1), "Change log");
    auto* changes = qobject_cast<SimpleTableWidget*>(w.widget(1));
    // The cast gives null if the second tab is some other widget, so the test has to stop here
    // before using it.
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(changes->m_table);
    EXPECT_EQ(changes->m_table->column_name(0), "Date");
    EXPECT_EQ(changes->m_table->column_name(1), "Modification");

    // The status row shows the UDP state from the start.
    EXPECT_TRUE(w.m_portLabel->text().contains("Port 45454"));
    EXPECT_TRUE(w.m_dropoutLabel->text().startsWith("<font color=red>"));
    EXPECT_EQ(w.m_descriptionTabs->tabText(0), "Item descriptions");
    EXPECT_EQ(w.m_descriptionTabs->tabText(1), "IPC description");
    const QString ipc = w.m_ipcDescription->toPlainText().trimmed();
    EXPECT_TRUE(ipc.startsWith("Velmora uses UDP sockets on port 45454 for interprocess communications.")) << ipc.toStdString();
    EXPECT_TRUE(ipc.endsWith("$ sudo firewall-cmd --add-port=45454/udp --permanent")) << ipc.toStdString();
    // The timer runs as soon as the window is built, with 1000 ms between ticks.
    EXPECT_TRUE(w.m_timer.isActive());
    EXPECT_EQ(w.m_timer.interval(), 1000);
    EXPECT_TRUE(IPC_Receiver::instance()->fileSystemMonitor()->m_cleanup);
    screenshot(&w, "launcher", QSize(500, 750));
}

// Every page of the launcher's tool box is readable on a large and on a
// small screen.
TEST(CardovanePPWidget, PagesReadableOnLargeAndSmallScreens)
{
    CardovanePPWidget w;
    for (int page = 0; page < w.m_toolBox->count(); ++page) {
        // A tool box shows only its current page, so each page has to be brought to the front
        // before it is measured.
        w.m_toolBox->setCurrentIndex(page);
        SCOPED_TRACE(w.m_toolBox->itemText(page).toStdString());
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            // Comparing with an empty vector, rather than asking for empty(), makes a failure
            // print the names of the unreadable parts.
            EXPECT_EQ(unreadableParts(w, screen), std::vector<std::string>());
        }
        // The page number goes into the name, so the pictures launcher_0 to launcher_7 do not
        // overwrite each other.
        screenshot(&w, ("launcher_" + std::to_string(page)).c_str(), kSmallScreen);
    }
}

// A hover must do two things: replace the description text and drop the selections in the hovered
// list and in the others.
TEST(CardovanePPWidget, HoverDescribesTheItemAndClearsEverySelection)
{
    CardovanePPWidget w;
    QListWidgetItem* velmora = itemOf(w, "Launch Velmora application window");
    QListWidgetItem* tomo = itemOf(w, "Run tomography on Cardovane projects using MPI code");
    QListWidgetItem* halt = itemOf(w, "Halt all training - models will be saved");
    ASSERT_TRUE(velmora && tomo && halt);
    velmora->setSelected(true);
    itemOf(w, "Volume editor widget")->setSelected(true);
    // The two selected items sit in different lists, page 0 and page 6, so clearing only the
    // hovered list would leave one behind.
    ASSERT_EQ(selectedCount(w), 2);

    Q_EMIT w.m_lists[0]->itemEntered(velmora);
    EXPECT_EQ(selectedCount(w), 0) << "the hovered list's selection goes too";
    EXPECT_EQ(w.m_itemDescription->toPlainText().trimmed().toStdString(),
              "Launch Velmora application window\n"
              "Starts Velmora in a separate executable.\n"
              "Velmora may also be started from the repository folder with this command:\n"
              "scripts/run LCVelmora");

    // Each hover builds the page afresh: a bulleted list, then a heading alone.
    Q_EMIT w.m_lists[0]->itemEntered(tomo);
    const QString html = w.m_itemDescription->toHtml();
    // Bullets are counted in the HTML, where each one is a separate li tag that can be told apart
    // from ordinary lines.
    EXPECT_EQ(html.count("<li"), 3) << html.toStdString();
    // The command line belongs to the item hovered before; finding it here would mean that text
    // was appended instead of replaced.
    EXPECT_FALSE(w.m_itemDescription->toPlainText().contains("scripts/run"));
    w.m_toolBox->setCurrentIndex(0);
    Q_EMIT w.m_lists[0]->itemEntered(velmora);
    screenshot(&w, "launcher_hover", QSize(500, 750));
    // This item is on page 3, so the signal comes from that list. Its description has no body, and
    // the plain text is just the item's own name.
    Q_EMIT w.m_lists[3]->itemEntered(halt);
    EXPECT_EQ(w.m_itemDescription->toPlainText().trimmed().toStdString(), "Halt all training - models will be saved");
}

// Clicks one item after another and compares what StandIn recorded: the tool's code as the only
// argument, together with a record that exists but holds no keys.
TEST(CardovanePPWidget, ClicksStartTheirToolsWithAnEmptyRecord)
{
    StandIn standIn;
    CardovanePPWidget w;
    // Item text on the left, and on the right the code that the click must pass as the argument.
    const std::vector<std::pair<const char*, const char*>> starts = {
        {"Launch Velmora application window", "LCVelmora"},
        {"Run tomography on Cardovane projects using MPI code", "LCCardovaneTomography"},
        {"Seismic viewer and dictionary editor", "LCSegyMapEditor"},
        {"Run Oxlark on Cardovane project", "LCCardovaneProject"},
        {"Run Oxlark on SEGY data", "LCSegyPicker"},
        {"Create a depth model using a Velmora model and well logs", "LCDepthBuilder"},
        {"Uphole survey manager", "LCUpholeProjectWidget"},
        {"Well collection - well list and LAS files", "LCWellCollectionWidget"},
        {"Volume editor widget", "LCVolumeEditorWidget"},
        {"Global basemap - view both Velmora and Cardovane", "LCGlobalBasemap"},
        {"Stack volume import and viewer", "LCStackViewer"},
        {"Elastic wave equation test display", "LCElastic2D"},
    };
    for (const auto& [text, code] : starts) {
        SCOPED_TRACE(text);
        QListWidgetItem* item = itemOf(w, text);
        ASSERT_TRUE(item);
        // Selections left in other lists by earlier clicks, and the list's own
        // selection of the clicked item.
        w.m_lists[0]->item(0)->setSelected(true);
        w.m_lists[7]->item(0)->setSelected(true);
        // Emitting itemClicked does not select anything, unlike a real mouse click, so the
        // selection is made by hand first.
        item->setSelected(true);
        // Output printed during the start is captured and thrown away. The capture has to end
        // before the next pass, as gtest allows only one capture of stdout at a time.
        testing::internal::CaptureStdout();
        Q_EMIT item->listWidget()->itemClicked(item);
        testing::internal::GetCapturedStdout();
        // selectedCount does not fit here, since the clicked list is meant to keep its selection
        // and must be left out of the sum.
        int selected = 0;
        for (QListWidget* list : w.m_lists)
            if (list != item->listWidget()) selected += static_cast<int>(list->selectedItems().size());
        EXPECT_EQ(selected, 0) << "only the clicked list keeps a selection";
        EXPECT_TRUE(item->isSelected());
        // Taking the starts on each pass also empties the list, which is why exactly one is
        // expected every time.
        const auto recorded = standIn.take();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].arguments, (std::vector<std::string>{code}));
        // An empty record is different from no record: the pointer must be set, and only then can
        // its keys be looked at.
        ASSERT_TRUE(recorded[0].record);
        EXPECT_TRUE(recorded[0].record->value_keys().empty());
        EXPECT_TRUE(recorded[0].record->tree_keys().empty());
    }

    // Nothing limits the number of windows of one tool.
    QListWidgetItem* velmora = itemOf(w, "Launch Velmora application window");
    testing::internal::CaptureStdout();
    Q_EMIT w.m_lists[0]->itemClicked(velmora);
    Q_EMIT w.m_lists[0]->itemClicked(velmora);
    // Slots that no item invokes run by name.
    for (const char* slot : {"oxlark", "cardovane_tomo_export"}) QMetaObject::invokeMethod(&w, slot);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> codes;
    // Four starts are expected, two from the clicks and two from the named slots. The result of
    // invokeMethod is not looked at, so a slot name that does not resolve would show up as a
    // missing code. A start without arguments becomes an empty string instead of an index past the
    // end.
    for (const Start& s : standIn.take(4)) codes.push_back(s.arguments.empty() ? "" : s.arguments[0]);
    // Sorting keeps the comparison independent of the order in which the four starts were
    // recorded.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"LCCardovaneTomoExport", "LCOxlark", "LCVelmora", "LCVelmora"}));
}

// A click that starts nothing says so in a box; a data root that cannot be
// written is named in the window from the start.
TEST(CardovanePPWidget, AStartThatFailsIsToldAndLeavesNoRecord)
{
    // One way for a start to fail, with the reason that the box has to give for it.
    struct Case {
        const char* what;
        bool unwritableRoot;
        const char* why;  // the box's text after "The window was not opened: "
    };
    for (const Case& c : {Case{"no program", false, "the program /nonexistent/velmora could not be started."},
                          Case{"unwritable data root", true, "its parameters could not be written to the data root "}}) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the single critical box expected below can only come from
        // this pass.
        ShellAnswersScope scope;
        StandIn standIn;
        std::unique_ptr<UnwritableRootScope> unwritable;
        // The failure is set up before the window is built, because the label about the data root
        // is checked straight after construction, before a timer tick.
        if (c.unwritableRoot) unwritable = std::make_unique<UnwritableRootScope>();
        else Tools_Qt::launchProgram_set("/nonexistent/velmora");
        CardovanePPWidget w;
        EXPECT_EQ(w.m_dataRootLabel->isHidden(), !c.unwritableRoot);
        if (unwritable) {
            EXPECT_EQ(w.m_dataRootLabel->text().toStdString(),
                      "<font color=red>The VelmoraData folder " + unwritable->root() +
                          " cannot be written: no tool or job can start</font>");
            screenshot(&w, "launcher_unwritable_root", QSize(500, 750));
        }
        testing::internal::CaptureStdout();
        Q_EMIT w.m_lists[0]->itemClicked(itemOf(w, "Launch Velmora application window"));
        testing::internal::GetCapturedStdout();
        // For the unwritable root the reason names the root and then its parent, cut at the last
        // slash: a root of /x/data gives "/x/data (/x is not a folder)."
        std::string why = c.why;
        if (unwritable)
            why += unwritable->root() + " (" + unwritable->root().substr(0, unwritable->root().rfind('/')) +
                   " is not a folder).";
        ASSERT_EQ(scope.answers->criticals.size(), 1u);
        EXPECT_EQ(scope.answers->criticals[0].first.toStdString(), "Window not opened");
        EXPECT_EQ(scope.answers->criticals[0].second.toStdString(),
                  "The window was not opened: " + why);
        EXPECT_TRUE(standIn.none());
        // Makes the root usable again before the search for leftover records and the next look at
        // the label. Without an unwritable root the pointer is null and this does nothing.
        unwritable.reset();
        EXPECT_EQ(launchRecordsLeft(), std::vector<std::string>{});
        // Once the root can be written again the line goes at the next look.
        w.handleTimer();
        // handleTimer was called directly to avoid waiting a second for the tick. In the "no
        // program" case the label was hidden from the start and has to stay so.
        EXPECT_TRUE(w.m_dataRootLabel->isHidden());
    }
}
