#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;

namespace Tarnwick {

class ColorLabel;

// What the machine offers the processing threads, refreshed every two
// seconds while "Automatically refresh" is ticked.
class SystemHardwareWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    SystemHardwareWidget();

    // The hardware thread count shown (the standard library's by default;
    // 0 when it cannot tell).
    std::function<unsigned()> m_hardwareThreads;
    QTimer m_timer;
    QCheckBox* m_chkAutoRefresh = nullptr;
    ColorLabel* m_threadCount = nullptr;
    ColorLabel* m_gpu = nullptr;
    ColorLabel* m_systemRam = nullptr;
    ColorLabel* m_freeRam = nullptr;
    ColorLabel* m_swap = nullptr;
    ColorLabel* m_freeSwap = nullptr;

public Q_SLOTS:
    void reloadTable();
    void handleTimer();
};

// The frame of a host list with its reload button.
class TcpSelectWidget : public GroupBoxLayoutWidget {
    Q_OBJECT
public:
    TcpSelectWidget();
    ~TcpSelectWidget() override;

    std::vector<std::string> m_hosts;
    QListWidget* m_list = nullptr;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void reload();
};

}  // namespace Tarnwick
