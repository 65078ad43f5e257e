#include "qt/Shell/cardovaneppwidget.h"

#include "tests/qt/Shell/shell_testing.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include <QListWidget>
#include <QTextBrowser>
#include <QToolBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QListWidget* listOf(CardovanePPWidget& w, int page) { return qobject_cast<QListWidget*>(w.m_toolBox->widget(page)); }

QListWidgetItem* itemOf(CardovanePPWidget& w, const QString& text)
{
    for (QListWidget* list : w.m_lists)
        for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly)) return item;
    return nullptr;
}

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
         {"Create a depth model using a Velmora model and well logs", "Volume editor widget",
          "Global basemap - view both Velmora and Cardovane", "Velocity volume comparison - SEGY files",
          "Velocity volume comparison - Velmora models", "Stack volume import and viewer",
          "Elastic wave equation test display"},
         164},
        {"Residual statics / RMS velocity",
         {"Residual statics computation", "Residual statics viewer", "RMS velocity picker - create new project",
          "RMS velocity picker - select project"},
         88},
    };
    ASSERT_EQ(w.m_toolBox->count(), static_cast<int>(pages.size()));
    ASSERT_EQ(w.m_lists.size(), pages.size());
    size_t itemCount = 0;
    for (int i = 0; i < w.m_toolBox->count(); ++i) {
        SCOPED_TRACE(pages[i].title);
        EXPECT_EQ(w.m_toolBox->itemText(i).toStdString(), pages[i].title);
        QListWidget* list = listOf(w, i);
        ASSERT_EQ(list, w.m_lists[i]);
        std::vector<std::string> items;
        for (int r = 0; r < list->count(); ++r) {
            items.push_back(list->item(r)->text().toStdString());
            EXPECT_EQ(list->item(r)->font().pointSizeF(), QApplication::font().pointSizeF() + 2);
            EXPECT_EQ(w.m_itemMap.value(list->item(r)->text()), list);
        }
        EXPECT_EQ(items, pages[i].items);
        EXPECT_EQ(list->minimumHeight(), pages[i].minimumHeight);
        EXPECT_TRUE(list->hasMouseTracking()) << "hover needs no pressed button";
        itemCount += items.size();
    }
    EXPECT_EQ(static_cast<size_t>(w.m_itemMap.size()), itemCount) << "every item text is distinct";

    ASSERT_EQ(w.count(), 2);
    EXPECT_EQ(w.tabText(0), "Application launcher");
    EXPECT_EQ(w.tabText(1), "Change log");
    auto* changes = qobject_cast<SimpleTableWidget*>(w.widget(1));
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(changes->m_table);
    EXPECT_EQ(changes->m_table->column_name(0), "Date");
    EXPECT_EQ(changes->m_table->column_name(1), "Modification");

    EXPECT_TRUE(w.m_portLabel->text().contains("UDP port status"));
    EXPECT_TRUE(w.m_dropoutLabel->text().contains("Dropouts"));
    EXPECT_EQ(w.m_descriptionTabs->tabText(0), "Item descriptions");
    EXPECT_EQ(w.m_descriptionTabs->tabText(1), "IPC description");
    const QString ipc = w.m_ipcDescription->toPlainText().trimmed();
    EXPECT_TRUE(ipc.startsWith("Velmora uses UDP sockets on port 45454 for interprocess communications.")) << ipc.toStdString();
    EXPECT_TRUE(ipc.endsWith("$ sudo firewall-cmd --add-port=45454/udp --permanent")) << ipc.toStdString();
    EXPECT_TRUE(w.m_timer.isActive());
    EXPECT_EQ(w.m_timer.interval(), 1000);
    EXPECT_TRUE(IPC_Receiver::instance()->fileSystemMonitor()->m_cleanup);
    screenshot(&w, "launcher");
}
