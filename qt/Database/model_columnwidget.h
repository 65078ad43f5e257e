#pragma once

// The model column selector of the project database tools; so far the
// choice of the tables a column operation applies to.

#include "qt/Shared/boxlayoutwidget.h"

namespace Tarnwick {

class ComboStringList;

class Model_ColumnWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit Model_ColumnWidget(QWidget* parent = nullptr);

    // "Both Shot and Station tables" or "Only the Shot table".
    bool usesShotTable() const;
    // "Both Shot and Station tables" or "Only the Station table".
    bool usesStationTable() const;

    ComboStringList* m_tables = nullptr;
};

}  // namespace Tarnwick
