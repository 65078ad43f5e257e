#pragma once

#include "qt/Shared/tools_qt.h"

#include <QTabWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class DataStore;

// The merge manager window of one merge, built from the launch's execution
// record ("Merge_Name" among others). This build holds its frame only: the
// window names its tool and says that the tool is not part of this build
// yet. Object name "TabbedWindow".
class TabbedWindow : public QTabWidget {
public:
    TabbedWindow(const std::shared_ptr<DataStore>& record, int32_t flag, QWidget* parent)
        : QTabWidget(parent), m_record(record), m_flag(flag)
    {
        setObjectName("TabbedWindow");
        auto* page = new QWidget(this);
        Tools_Qt::placeholder_fill(page, "Merge manager");
        addTab(page, "Merge manager");
    }

    std::shared_ptr<DataStore> m_record;
    int32_t m_flag = 0;
};

}  // namespace Tarnwick
