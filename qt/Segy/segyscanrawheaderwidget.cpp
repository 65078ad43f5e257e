/*
 * Lays a trace count and a scan button above five tables in a splitter and fills the tables on
 * request. The button runs scan(), which has the shared Segy rebuild its range tables and hands
 * each one to the view with the same index. Titles, views and range tables are matched by position
 * alone, so all the lists of five must keep one order.
 */
#include "qt/Segy/segyscanrawheaderwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace Tarnwick {

SegyScanRawHeaderWidget::SegyScanRawHeaderWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyScanRawHeaderWidget");
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Number of traces", 0, Qt::AlignCenter);
    m_traceCountEdit = row->addLineEdit("100000", 0);
    m_traceCountEdit->setMinimumWidth(100);
    row->addPushButton("Scan file", 0, this, SLOT(scan()));
    row->addStretch(10);

    auto* splitter = new QSplitter(Qt::Horizontal);
    const char* titles[5] = {"8 bit integer", "16 bit integer", "32 bit integer", "32 bit float, IBM format",
                             "32 bit float, IEEE format"};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
        QLabel* title = panel->addLabel("", 0, Qt::AlignCenter);
        label_setText_red(title, titles[i]);
        Tools_Qt::adjustFontSize(title, 3, false);
        m_tables[i] = new SimpleTableWidget;
        m_tables[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        panel->addWidget(m_tables[i], 10);
        splitter->addWidget(panel);
    }
    addWidget(splitter, 10);
}

SegyScanRawHeaderWidget::~SegyScanRawHeaderWidget() = default;

void SegyScanRawHeaderWidget::scan()
{
    // Read before the test for a file, so the number in the field is put right even when there is
    // nothing to scan.
    const int count = Tools_Qt::readIntClamped(m_traceCountEdit, 100000, 100, 1000000000);
    if (!m_segy) return;
    m_segy->rangetable_create(count);
    const std::shared_ptr<Table> tables[5] = {m_segy->rangeTableInt8(), m_segy->rangeTableInt16(),
                                              m_segy->rangeTableInt32(), m_segy->rangeTableFloatIBM(),
                                              m_segy->rangeTableFloatIEEE()};
    // A range table that is null is replaced by an empty one, so that values of an earlier scan do
    // not stay on view beside new ones.
    for (int i = 0; i < 5; ++i)
        m_tables[i]->setTable(tables[i] ? tables[i] : std::make_shared<Table>("Range", 0), true, true);
}

}  // namespace Tarnwick
