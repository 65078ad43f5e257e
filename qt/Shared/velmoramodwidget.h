#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class SimpleTableWidget;
class Table;

// The dated list of program modifications, newest first, as a read-only
// table "mods".
class VelmoraModWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    VelmoraModWidget();

    std::shared_ptr<Table> m_table;
    SimpleTableWidget* m_tableWidget = nullptr;

private:
    void addModification(const char* date, const char* text);
};

}  // namespace Tarnwick
