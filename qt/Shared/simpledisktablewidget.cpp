/*
 * Times the reading of a window of disk table rows and the writing of one column back. loadTable
 * reads from m_diskTable into a new m_table and shows it; saveColumn writes from that same
 * m_table, so a load has to come first. Both need m_diskTable to be set from outside.
 */
#include "qt/Shared/simpledisktablewidget.h"

#include "data/Shared/disktable_base.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include <chrono>
#include <iostream>

namespace Tarnwick {

namespace {

// Whole milliseconds, cut off: 1.9 ms gives 1. The steady clock does not jump when the system time
// is changed.
int64_t msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

SimpleDiskTableWidget::SimpleDiskTableWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* rows = left->addGridLayoutGroupBox(QStringLiteral("Row selection"), 0, 3, 3);
    m_rowCount = rows->addLabeledValue(QStringLiteral("Row count"), QString(), 0);
    m_leFirstRow = rows->addLabeledLineEdit(QStringLiteral("First row"), QStringLiteral("0"), 1, this, SLOT(loadTable()));
    m_leVisibleRows =
        rows->addLabeledLineEdit(QStringLiteral("Visible row count"), QStringLiteral("25"), 2, this, SLOT(loadTable()));
    m_leRowSkip = rows->addLabeledLineEdit(QStringLiteral("Row skip"), QStringLiteral("1"), 3, this, SLOT(loadTable()));
    rows->addPushButton(QStringLiteral("Reload table"), 4, 1, this, SLOT(loadTable()));
    m_readTime = rows->addLabeledValue(QStringLiteral("Read time (ms)"), QString(), 5);
    left->addStretch(10);
    splitter->addWidget(left);

    auto* middle = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* write = middle->addGridLayoutGroupBox(QStringLiteral("Test column write speed"), 0, 3, 3);
    write->addPushButton(QStringLiteral("Save column"), 0, 1, this, SLOT(saveColumn()));
    m_writeTime = write->addLabeledValue(QStringLiteral("Write time (ms)"), QString(), 1);
    m_statsView = new SimpleTableView;
    middle->addWidget(m_statsView, 10);
    splitter->addWidget(middle);
    splitter->addWidget(new BoxLayoutWidget(new QVBoxLayout, 3, 3));
    addWidget(splitter, 0);

    m_tableWidget = new SimpleTableWidget;
    // The stretch of 10 against 0 for the splitter gives the table the spare height.
    addWidget(m_tableWidget, 10);
    Tools_Qt::adjustFontSize(this, -1, true);
}

void SimpleDiskTableWidget::loadTable()
{
    // The old write time belongs to rows that are about to be replaced.
    label_setText_black(m_writeTime, QString());
    // Dropped before the check below, so without a disk table saveColumn finds nothing to write.
    m_table.reset();
    if (!m_diskTable) {
        // An empty table is passed because a null one would leave the old cells on screen.
        m_tableWidget->setTable(std::make_shared<Table>("Trace", 0), true, true);
        std::cout << "SimpleDiskTableWidget::loadTable m_diskTable is null " << std::endl;
        return;
    }
    // Done before the clock starts, so its cost is not part of the read time.
    m_diskTable->invalidate_buffers();
    const int64_t first = Tools_Qt::readLongLong(m_leFirstRow, 0);
    // The fallback is 100 rows, not the 25 the field starts with; the count is held to 1..300000
    // and the skip below to at least 1.
    const int count = Tools_Qt::readIntClamped(m_leVisibleRows, 100, 1, 300000);
    const int skip = Tools_Qt::readIntClamped(m_leRowSkip, 1, 1, 100000);
    m_table = std::make_shared<Table>("Trace", 0);
    const auto start = std::chrono::steady_clock::now();
    m_diskTable->table_sequential(m_table, first, count, skip, true, true);
    m_tableWidget->setTable(m_table, true, true);
    // Taken after the widget was filled, so the figure covers the display as well as the read.
    label_setText_black(m_readTime, QString::fromStdString(int_to_text_grouped(msSince(start))));
}

void SimpleDiskTableWidget::saveColumn()
{
    if (!m_table || !m_diskTable) {
        label_setText_red(m_writeTime, QStringLiteral("Load first"));
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // Cleared right before the write, so that the statistics shown next start from this save.
    files.stats_clear();
    m_diskTable->table_save_column(m_table, "Pick_Back3");
    m_statsView->setTable(files.map_table());
    m_statsView->resizeColumnsToContents();
    m_statsView->resizeRowsToContents();
    // As with the read, the time includes filling and resizing the view, here the statistics.
    label_setText_green(m_writeTime, QString::fromStdString(int_to_text_grouped(msSince(start))));
}

void SimpleDiskTableWidget::picks_kill() {}

void SimpleDiskTableWidget::picks_copy() {}

}  // namespace Tarnwick
