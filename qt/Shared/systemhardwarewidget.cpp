#include "qt/Shared/systemhardwarewidget.h"

#include "qt/Shared/colorlabel.h"

#include <QCheckBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <iostream>
#include <thread>

namespace Tarnwick {

// ============================================================================
// SystemHardwareWidget
// ============================================================================

SystemHardwareWidget::SystemHardwareWidget()
    : GroupBoxLayoutWidget(QStringLiteral("System information"), new QVBoxLayout, 3, 3),
      m_hardwareThreads([] { return std::thread::hardware_concurrency(); })
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Refresh"), 0, this, SLOT(reloadTable()));
    m_chkAutoRefresh = row->addCheckBox(QStringLiteral("Automatically refresh"), 0);
    row->addStretch(10);
    m_chkAutoRefresh->setChecked(true);

    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto name = [grid](const char* text, int r, int c) { grid->addLabel(QString::fromLatin1(text), r, c, Qt::AlignLeft); };
    const auto value = [grid, left](int r, int c) {
        ColorLabel* label = grid->addColorLabel(QString(), r, c, left);
        return label;
    };
    name("Thread count", 0, 0);
    m_threadCount = value(0, 1);
    m_gpu = value(0, 3);
    label_setText_red(m_gpu, QStringLiteral("No GPU - run on CPU"));
    name("System RAM", 1, 0);
    m_systemRam = value(1, 1);
    name("Free RAM", 1, 2);
    m_freeRam = value(1, 3);
    name("Swap space", 2, 0);
    m_swap = value(2, 1);
    name("Free swap", 2, 2);
    m_freeSwap = value(2, 3);

    reloadTable();
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(handleTimer()));
    m_timer.start(2000);
}

void SystemHardwareWidget::reloadTable()
{
    const unsigned threads = m_hardwareThreads ? m_hardwareThreads() : 0;
    label_setText_blue(m_threadCount, QString::number(threads));
}

void SystemHardwareWidget::handleTimer()
{
    if (m_chkAutoRefresh->isChecked()) reloadTable();
}

// ============================================================================
// TcpSelectWidget
// ============================================================================

TcpSelectWidget::TcpSelectWidget() : GroupBoxLayoutWidget(QStringLiteral("Select hosts"), new QVBoxLayout, 3, 3)
{
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Reload / check ping again"), 0, this, SLOT(reload()));
    row->addStretch(10);
    m_list = new QListWidget;
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    addWidget(m_list, 10);
    setMinimumHeight(100);
}

TcpSelectWidget::~TcpSelectWidget() { std::cout << "TcpSelectWidget::~TcpSelectWidget()" << std::endl; }

void TcpSelectWidget::reload() {}

}  // namespace Tarnwick
